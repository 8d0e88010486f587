#include "platform/x_test_desktop.hpp"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xtest {

bool display_available() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok;
}

std::string TestClient::executable_path() { return PIVRA_X_TEST_CLIENT; }

TestClient::TestClient(const std::vector<std::string>& window_specs) : TestClient(executable_path(), window_specs) {}

TestClient::TestClient(const std::string& program, const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_fd_ = in[1];
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start the test client");
    }

    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (text.find("ready\n") == std::string::npos) throw std::runtime_error("the test client did not get ready");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line == "ready") break;
        windows_.push_back(std::stoull(line));
    }
}

TestClient::~TestClient() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

struct Desktop::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    xcb_atom_t atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : 0;
        std::free(reply);
        return result;
    }
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom(name), type, 0, 8192), nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
};

Desktop::Desktop() : impl_(new Impl) {
    impl_->connection = xcb_connect(nullptr, nullptr);
    impl_->root = xcb_setup_roots_iterator(xcb_get_setup(impl_->connection)).data->root;
}

Desktop::~Desktop() {
    xcb_disconnect(impl_->connection);
    delete impl_;
}

bool Desktop::activate(std::uint64_t window, std::chrono::milliseconds timeout) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = impl_->atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // from a pager
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(impl_->connection, 0, impl_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(impl_->connection);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (active_window() == window) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::uint64_t Desktop::active_window() {
    auto values = impl_->cardinals(impl_->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return values.empty() ? 0 : values[0];
}

std::vector<std::uint64_t> Desktop::stacking_topmost_first() {
    auto values = impl_->cardinals(impl_->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    return std::vector<std::uint64_t>(values.rbegin(), values.rend());
}

std::uint32_t Desktop::number_of_desktops() {
    auto values = impl_->cardinals(impl_->root, "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL);
    return values.empty() ? 1 : values[0];
}

void Desktop::set_title(std::uint64_t window, const std::string& title) {
    xcb_change_property(impl_->connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        impl_->atom("_NET_WM_NAME"), impl_->atom("UTF8_STRING"), 8, title.size(), title.data());
    std::free(xcb_get_input_focus_reply(impl_->connection, xcb_get_input_focus(impl_->connection), nullptr));
}

platform::WindowRect Desktop::frame_rect(std::uint64_t window) {
    xcb_window_t frame = static_cast<xcb_window_t>(window);
    for (;;) {
        auto* tree = xcb_query_tree_reply(impl_->connection, xcb_query_tree(impl_->connection, frame), nullptr);
        if (!tree) return {};
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == impl_->root) break;
        frame = parent;
    }
    auto* g = xcb_get_geometry_reply(impl_->connection, xcb_get_geometry(impl_->connection, frame), nullptr);
    if (!g) return {};
    platform::WindowRect rect{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    std::free(g);
    return rect;
}

}  // namespace xtest
