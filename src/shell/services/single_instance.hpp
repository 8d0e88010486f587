#pragma once
// One running instance per user. The first start owns a lock file and a Unix socket in a private
// folder named from the application identifier; every later start hands its argument list and
// working directory over that socket and ends with exit code 0, before any window and without
// opening the display.
//
// What arrives over the socket is untrusted: only a peer with our own user id is heard, a message
// is at most kMaxMessageBytes, and it must have exactly the expected shape.
//
// The answer to a hand-over is one byte: 'k' once the running instance has it, 'q' when that
// instance is ending (the start then waits for the lock). A connection closed without an answer
// counts as 'q'.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/xdg.hpp"
#include "shell/app.hpp"

namespace shell {

struct Handover {
    std::vector<std::string> args;  // the second start's argument list, its program path first
    std::string cwd;
};

namespace single_instance {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

// $XDG_RUNTIME_DIR/<identifier>, or <temp>/<identifier>-<uid> when the variable is unset.
std::filesystem::path runtime_folder(std::string_view identifier);

// Creates the folder with mode 0700, or checks the one that is there: a real folder (not a link),
// owned by us and closed to everybody else. Answers why it cannot be used.
using platform::ensure_private_folder;

std::string encode(const Handover& handover);
// Nullopt unless the text is exactly {"args": [at least one string], "cwd": string}.
std::optional<Handover> decode(std::string_view text);

// The user id of the process at the other end of a connected socket.
using PeerUid = std::function<std::optional<uid_t>(int socket)>;
std::optional<uid_t> socket_peer_uid(int socket);

// The first instance's end: the held lock and the listening socket.
class Listener {
public:
    Listener(int lock_fd, int socket_fd, std::filesystem::path socket_path);
    ~Listener();  // stops serving; the lock is let go
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Serves hand-overs on a thread of its own, every connection at once, each within its own
    // deadline: a client that sends nothing holds no other. `deliver` runs on that thread, once per
    // accepted hand-over; the sender is told it was received only after `deliver` returned.
    void serve(PeerUid peer_uid, std::function<void(Handover)> deliver);

    // Takes no more hand-overs, for good, and keeps the lock: the program is ending. Connections
    // that were waiting are told so, and the socket goes, so a later start waits for the lock
    // instead of handing over to an instance that will not show it. Returns once the serving
    // thread has stopped; after that nothing more is delivered.
    void stop();

    // While on, hand-overs are answered as by an ending program and not delivered: the sender
    // tries again until it can hand over or take the lock. For the time an end may still be
    // held back.
    void decline(bool on);

private:
    int lock_fd_;
    int socket_fd_;
    int wake_fd_;
    std::filesystem::path socket_path_;
    std::thread thread_;
    bool stopped_ = false;
    std::shared_ptr<std::atomic<bool>> declining_ = std::make_shared<std::atomic<bool>>(false);
};

struct Claim {
    // unserved: no other instance runs, but this one cannot listen for later starts either.
    enum class Role { primary, handed_over, unserved, failed };
    Role role = Role::failed;
    std::unique_ptr<Listener> listener;  // set for the primary
    std::string error;                   // set when unserved or failed
};

// How long a running instance may take to answer a hand-over.
inline constexpr std::chrono::seconds kAnswerPatience{5};

// Becomes the first instance, or hands `mine` to the one that runs. An instance that is ending
// takes no hand-over: then this start waits for its lock and becomes the first instance itself.
// A lock holder that does not answer within kAnswerPatience, or that neither answers nor lets the
// lock go within `patience`, ends in failure, so a hand-over is never reported done when it was not.
Claim claim(const std::filesystem::path& folder, const Handover& mine,
            std::chrono::milliseconds patience = std::chrono::seconds(30));

}  // namespace single_instance

// The shell service. The callback runs on the main thread, once per later start.
class SingleInstanceService final : public Service {
public:
    using Callback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

    explicit SingleInstanceService(Callback on_second_instance,
                                   single_instance::PeerUid peer_uid = &single_instance::socket_peer_uid);
    std::string_view name() const override { return "single-instance"; }
    std::optional<int> start_early(App& app) override;
    void ending(App& app, bool may_end) override;
    void stopping(App& app) override;

private:
    Callback callback_;
    single_instance::PeerUid peer_uid_;
    std::unique_ptr<single_instance::Listener> listener_;
};

}  // namespace shell
