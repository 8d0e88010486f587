#include "shell/services/single_instance.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "common/log.hpp"

namespace shell {
namespace single_instance {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr char kReceived = 'k';
constexpr char kEnding = 'q';
// Each connection's own deadline, from its accept to its whole message.
constexpr auto kServeTimeout = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(20);
// Connections served at once; a new one beyond them closes the oldest.
constexpr std::size_t kMaxClients = 64;

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A message is its length as four big-endian bytes, then the text.
bool send_message(int fd, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    const char header[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                            static_cast<char>(size)};
    return write_all(fd, header, sizeof header) && write_all(fd, text.data(), text.size());
}

std::optional<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Answers true when we now hold the lock for the rest of the process.
bool try_lock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Binds a fresh socket after we took the lock. Whatever file is at the path is left over from an
// instance that ended without cleaning up (the lock proves nobody serves it) and is replaced.
int bind_socket(const fs::path& path, std::string& error) {
    auto address = socket_address(path);
    if (!address) {
        error = "the socket path is too long";
        return -1;
    }
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = system_error("socket");
        return -1;
    }
    // The folder is already closed to others; 0600 keeps the socket so should it ever move.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 16) != 0) {
        error = system_error("cannot listen on " + path.string());
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class HandoverResult { delivered, ending, unreachable, silent };

HandoverResult hand_over(const fs::path& path, const std::string& message, std::chrono::milliseconds timeout) {
    auto address = socket_address(path);
    if (!address) return HandoverResult::unreachable;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandoverResult::unreachable;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return HandoverResult::unreachable;
    }
    set_timeouts(fd, timeout);
    HandoverResult result = HandoverResult::ending;
    if (send_message(fd, message)) {
        char answer = 0;
        ssize_t n;
        do n = ::recv(fd, &answer, 1, 0);
        while (n < 0 && errno == EINTR);
        if (n == 1 && answer == kReceived)
            result = HandoverResult::delivered;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            result = HandoverResult::silent;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        result = HandoverResult::silent;
    }
    ::close(fd);
    return result;
}

// One connection being read by the serving thread.
struct Client {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string bytes;
};

// The hand-over a connection's bytes make so far; none yet, or `broken` when they never will.
std::optional<Handover> read_handover(const std::string& bytes, bool& broken) {
    if (bytes.size() < 4) return std::nullopt;
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                             (std::size_t{header[2]} << 8) | std::size_t{header[3]};
    if (size > kMaxMessageBytes) {
        broken = true;
        return std::nullopt;
    }
    if (bytes.size() < 4 + size) return std::nullopt;
    auto handover = decode(std::string_view(bytes).substr(4, size));
    broken = !handover;
    return handover;
}

}  // namespace

fs::path runtime_folder(std::string_view identifier) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return fs::path(runtime) / identifier;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / (std::string(identifier) + "-" + std::to_string(::getuid()));
}

std::string encode(const Handover& handover) {
    return common::dump_json(Json{{"args", handover.args}, {"cwd", handover.cwd}});
}

std::optional<Handover> decode(std::string_view text) {
    const Json message = Json::parse(text, nullptr, false);
    if (!message.is_object() || message.size() != 2) return std::nullopt;
    auto args = message.find("args");
    auto cwd = message.find("cwd");
    if (args == message.end() || cwd == message.end()) return std::nullopt;
    if (!args->is_array() || args->empty() || !cwd->is_string()) return std::nullopt;
    Handover handover;
    for (const Json& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        handover.args.push_back(arg.get<std::string>());
    }
    handover.cwd = cwd->get<std::string>();
    return handover;
}

std::optional<uid_t> socket_peer_uid(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

Listener::Listener(int lock_fd, int socket_fd, fs::path socket_path)
    : lock_fd_(lock_fd),
      socket_fd_(socket_fd),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      socket_path_(std::move(socket_path)) {}

Listener::~Listener() {
    stop();
    if (wake_fd_ >= 0) ::close(wake_fd_);
    ::close(lock_fd_);
}

void Listener::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(wake_fd_, &one, sizeof one) < 0) {
            // Without the wake-up the thread still sees the socket shut down.
            ::shutdown(socket_fd_, SHUT_RDWR);
        }
        thread_.join();
    }
    // We hold the lock, so the socket at the path is ours.
    ::unlink(socket_path_.c_str());
    ::close(socket_fd_);
}

namespace {

// The serving thread's loop: every connection polled at once, each read as far as it came and
// closed at its own deadline.
class Server {
public:
    Server(int socket, int wake, PeerUid peer_uid, std::function<void(Handover)> deliver,
           std::shared_ptr<const std::atomic<bool>> declining)
        : socket_(socket),
          wake_(wake),
          peer_uid_(std::move(peer_uid)),
          deliver_(std::move(deliver)),
          declining_(std::move(declining)) {}

    void run() {
        ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
        while (true) {
            std::vector<pollfd> polled = {{wake_, POLLIN, 0}, {socket_, POLLIN, 0}};
            for (const Client& client : clients_) polled.push_back({client.fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), next_deadline()) < 0 && errno != EINTR) return;
            if (polled[0].revents != 0) return end();
            for (std::size_t i = 0; i < clients_.size(); ++i)
                if (polled[2 + i].revents != 0) read(clients_[i]);
            if (polled[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // shut down
            if (polled[1].revents & POLLIN) accept_all();
            const auto now = std::chrono::steady_clock::now();
            for (Client& client : clients_)
                if (client.fd >= 0 && now >= client.deadline) drop(client);
            std::erase_if(clients_, [](const Client& client) { return client.fd < 0; });
        }
    }

private:
    static void drop(Client& client) {
        ::close(client.fd);
        client.fd = -1;
    }

    // Milliseconds to the nearest connection's deadline; -1 (no limit) without connections.
    int next_deadline() const {
        const auto now = std::chrono::steady_clock::now();
        long long nearest = -1;
        for (const Client& client : clients_) {
            const long long left =
                std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(client.deadline - now).count(), 0);
            nearest = nearest < 0 ? left : std::min(nearest, left);
        }
        return static_cast<int>(nearest);
    }

    void read(Client& client) {
        char buffer[4096];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) return drop(client);
        client.bytes.append(buffer, static_cast<std::size_t>(n));
        bool broken = false;
        std::optional<Handover> handover;
        try {
            handover = read_handover(client.bytes, broken);
            if (handover && declining_->load()) {
                // The program may be ending: the sender tries again, and finds us or our lock gone.
                write_all(client.fd, &kEnding, 1);
            } else if (handover) {
                deliver_(std::move(*handover));
                write_all(client.fd, &kReceived, 1);
            }
        } catch (...) {
            // A failed delivery drops this hand-over only; the sender hears no confirmation.
            broken = true;
        }
        if (handover || broken) drop(client);
    }

    void accept_all() {
        const uid_t own = ::getuid();
        while (true) {
            const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno != EMFILE && errno != ENFILE) return;
                // Out of descriptors: the oldest connection makes room, or the next round does.
                if (clients_.empty()) {
                    std::this_thread::sleep_for(kRetryPause);
                    return;
                }
                drop(clients_.front());
                clients_.pop_front();
                continue;
            }
            const auto uid = peer_uid_(fd);
            if (!uid || *uid != own) {
                ::close(fd);
                continue;
            }
            if (clients_.size() >= kMaxClients) {
                drop(clients_.front());
                clients_.pop_front();
            }
            clients_.push_back({fd, std::chrono::steady_clock::now() + kServeTimeout, {}});
        }
    }

    // The program is ending: whoever waits is told so, those not accepted yet too, and nothing more
    // is taken.
    void end() {
        for (int fd; (fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            clients_.push_back({fd, {}, {}});
        for (Client& client : clients_) {
            if (client.fd < 0) continue;
            write_all(client.fd, &kEnding, 1);
            drop(client);
        }
        clients_.clear();
    }

    int socket_;
    int wake_;
    PeerUid peer_uid_;
    std::function<void(Handover)> deliver_;
    std::shared_ptr<const std::atomic<bool>> declining_;
    std::deque<Client> clients_;
};

}  // namespace

void Listener::serve(PeerUid peer_uid, std::function<void(Handover)> deliver) {
    thread_ = std::thread([server = Server(socket_fd_, wake_fd_, std::move(peer_uid), std::move(deliver),
                                           declining_)]() mutable {
        pthread_setname_np(pthread_self(), "single-instance");
        server.run();
    });
}

void Listener::decline(bool on) { declining_->store(on); }

Claim claim(const fs::path& folder, const Handover& mine, std::chrono::milliseconds patience) {
    Claim result;
    const fs::path lock_path = folder / kLockName;
    const fs::path socket_path = folder / kSocketName;
    // Close-on-exec: a program we start must not inherit the lock and outlive us holding it.
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        result.error = system_error("cannot open " + lock_path.string());
        return result;
    }
    const std::string message = encode(mine);

    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        if (try_lock(lock_fd)) {
            int socket_fd = bind_socket(socket_path, result.error);
            if (socket_fd < 0) {
                ::close(lock_fd);
                result.role = Claim::Role::unserved;
                return result;
            }
            result.role = Claim::Role::primary;
            result.listener = std::make_unique<Listener>(lock_fd, socket_fd, socket_path);
            return result;
        }
        // The lock is held: its holder serves the socket, is about to, or is ending. The size
        // limit is the receiver's, so it binds a hand-over only; a first start runs with any
        // argument list.
        if (message.size() > kMaxMessageBytes) {
            ::close(lock_fd);
            result.error = "the argument list is too long to hand over";
            return result;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::close(lock_fd);
            result.error = "the running instance does not answer";
            return result;
        }
        switch (hand_over(socket_path, message, std::min<std::chrono::milliseconds>(left, kAnswerPatience))) {
            case HandoverResult::delivered:
                ::close(lock_fd);
                result.role = Claim::Role::handed_over;
                return result;
            case HandoverResult::silent:
                ::close(lock_fd);
                result.error = "the running instance did not take the hand-over";
                return result;
            case HandoverResult::ending:
            case HandoverResult::unreachable:
                // Ending, or not serving yet: its lock goes, or its socket comes, shortly.
                break;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace single_instance

SingleInstanceService::SingleInstanceService(Callback on_second_instance, single_instance::PeerUid peer_uid)
    : callback_(std::move(on_second_instance)), peer_uid_(std::move(peer_uid)) {}

std::optional<int> SingleInstanceService::start_early(App& app) {
    namespace si = single_instance;
    const auto folder = si::runtime_folder(app.context().config.identifier);
    if (auto error = si::ensure_private_folder(folder)) {
        // Without a folder we can trust there is no safe channel; run alone rather than not at all.
        common::log_line("[single-instance] off: " + *error);
        return std::nullopt;
    }
    std::error_code ec;
    Handover mine{app.args(), std::filesystem::current_path(ec).string()};
    si::Claim claim = si::claim(folder, mine);
    switch (claim.role) {
        case si::Claim::Role::handed_over:
            return 0;
        case si::Claim::Role::failed:
            // The hand-over did not happen: say so with the exit code rather than pretend it did.
            common::log_line("[single-instance] " + claim.error);
            return 1;
        case si::Claim::Role::unserved:
            common::log_line("[single-instance] off: " + claim.error);
            return std::nullopt;
        case si::Claim::Role::primary:
            break;
    }
    listener_ = std::move(claim.listener);
    listener_->serve(peer_uid_, [&app, callback = callback_](Handover handover) {
        app.run_on_main([&app, callback, handover = std::move(handover)]() mutable {
            if (callback) callback(app, std::move(handover.args), std::move(handover.cwd));
        });
    });
    return std::nullopt;
}

void SingleInstanceService::ending(App&, bool may_end) {
    if (listener_) listener_->decline(may_end);
}

void SingleInstanceService::stopping(App&) {
    // The lock stays until the process ends: the next instance must not start on the data folder
    // while this one still saves into it.
    if (listener_) listener_->stop();
}

}  // namespace shell
