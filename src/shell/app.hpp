#pragma once
// The application shell: assembles services, managed states, the command handler and the setup
// hook, creates the window from the context and runs the event loop on the main thread.
//
// Threads: only the main thread touches the window and the web view. Any thread may call
// run_on_main, emit, spawn and exit.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "shell/context.hpp"
#include "shell/ipc.hpp"
#include "shell/screen_below.hpp"
#include "shell/window.hpp"

namespace shell {

class App;

// A service of the shell, reached by the page as "plugin:" + name + "|" + command.
class Service {
public:
    virtual ~Service() = default;
    virtual std::string_view name() const = 0;
    // Runs before the display is opened. An exit code ends this process at once (a second start
    // handing over to the running one needs no display).
    virtual std::optional<int> start_early(App&) { return std::nullopt; }
    // Runs after the display is open, in registration order.
    virtual void start(App&) {}
    // Answers one admitted call; false when the service has no such command.
    virtual bool handle(App&, std::string_view /*command*/, Request&) { return false; }
    // Runs on the main thread once the program is sure to end: a service stops taking work from
    // outside that the ending program could no longer carry out.
    virtual void stopping(App&) {}
    // Runs on the main thread with true when an end the user asked for waits for the pages to
    // flush, which may hold it back, and with false when they did: meanwhile a service takes no
    // work from outside that it would lose if the end went ahead.
    virtual void ending(App&, bool /*may_end*/) {}
};

using CommandHandler = std::function<bool(App&, Request&)>;
using SetupHook = std::function<void(App&)>;  // throws to fail start-up

class App {
public:
    using ListenerId = std::uint64_t;

    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    const Context& context() const { return context_; }
    const std::vector<std::string>& args() const { return args_; }

    // The managed state of type T, registered at start-up. Safe from any thread.
    template <class T>
    T& state() const {
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) throw std::logic_error("state not managed");
        return *static_cast<T*>(it->second.get());
    }

    template <class S>
    S* service() const {
        for (auto& s : services_)
            if (auto* found = dynamic_cast<S*>(s.get())) return found;
        return nullptr;
    }

    // Main thread only. Null when no window has the label.
    Window* window(std::string_view label);

    bool on_main_thread() const;
    // Queues f on the main thread. Runs nothing when the loop has ended.
    void run_on_main(std::function<void()> f);
    // Queues f on the main thread once delay has passed (on the monotonic clock, as
    // std::chrono::steady_clock counts). Runs nothing when the loop has ended.
    void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> f);
    // Runs f on the main thread and waits for it; runs inline when already there.
    void run_on_main_and_wait(std::function<void()> f);

    // Sends a named event with a JSON payload to native listeners and to the page's listeners.
    void emit(std::string event, Json payload);
    // A native listener, called on the main thread. Only events that native code emits reach it.
    ListenerId listen(std::string event, std::function<void(const Json&)> handler);
    void unlisten(ListenerId id);

    // Runs a task on the asynchronous runtime's worker threads.
    void spawn(std::function<void()> task);

    // Ends the event loop, once the pages have flushed (at most kPageFlushLimit); the process ends
    // with this code. SIGTERM, SIGINT and SIGHUP end the program the same way, with code 0.
    void exit(int code);

    // Ends the program as the user asked (the tray's Quit, closing the window) like exit, except
    // that a page reporting unsaved work holds it back once (QuitGate): the program keeps running
    // and the page tells the user; the next quit goes ahead.
    void quit(int code);

    // Gives the pages their bounded time to flush, then calls `done` on the main thread with what
    // they said is unsaved (empty: nothing). Main thread only.
    void flush_pages(std::function<void(std::string unsaved)> done);

    // Applies the QuitGate to an end the user asked for, once the pages flushed. Main thread only.
    bool end_allowed(const std::string& unsaved);

    // The per-user application data folder ($XDG_DATA_HOME/<identifier>).
    const std::filesystem::path& data_dir() const { return data_dir_; }

    // What the screen shows below the transparent window where that window paints over it, for
    // pictures of the screen without the program's own overlay. Safe from any thread.
    const std::shared_ptr<ScreenBelow>& screen_below() const { return screen_below_; }

private:
    friend class AppBuilder;
    friend struct AppAccess;
    struct Impl;

    App(Context context, std::vector<std::string> args);

    Context context_;
    std::vector<std::string> args_;
    std::filesystem::path data_dir_;
    std::shared_ptr<ScreenBelow> screen_below_ = std::make_shared<ScreenBelow>();
    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    CommandHandler handler_;
    std::unique_ptr<Impl> impl_;
};

class AppBuilder {
public:
    AppBuilder();
    ~AppBuilder();

    AppBuilder& service(std::unique_ptr<Service> service);

    // At most one state per type; a second one of the same type is refused.
    template <class T>
    AppBuilder& manage(T value) {
        auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
        (void)it;
        if (!inserted) throw std::logic_error("a state of this type is already managed");
        return *this;
    }
    template <class T>
    AppBuilder& manage_shared(std::shared_ptr<T> value) {
        auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(value));
        (void)it;
        if (!inserted) throw std::logic_error("a state of this type is already managed");
        return *this;
    }

    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupHook hook);

    // Builds the application from the context and runs its event loop. Answers the exit code that
    // was asked for; throws when building or running fails.
    int run(Context context, std::vector<std::string> args);

private:
    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    CommandHandler handler_;
    SetupHook setup_;
};

// Creates a thread with the given stack size, runs f on it and joins it. Throws
// "unable to create thread with 8MiB stack"-style errors when the thread cannot be made.
void run_on_thread_with_stack(const char* name, std::size_t stack_bytes, const std::function<void()>& f);

}  // namespace shell
