#pragma once
// Fakes of the application for the command tests: a window that records what was asked of it, a
// host whose asynchronous tasks and timers wait until the test runs them, and a request whose
// answers are counted.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "lib/host.hpp"
#include "shell/ipc.hpp"
#include "shell/window.hpp"

namespace pivra::testing {

class FakeWindow final : public shell::Window {
public:
    std::uint64_t handle = 0x4200001;  // 0: not on the screen yet
    double scale = 1.0;
    shell::Rect rect{0, 0, 1920, 1080};

    int shown = 0;
    int focused = 0;
    std::optional<bool> on_top;

    const std::string& label() const override { return label_; }
    std::uint64_t native_handle() const override { return handle; }
    void show() override { ++shown; }
    void hide() override {}
    bool is_visible() const override { return shown > 0; }
    void unminimize() override {}
    void set_focus() override { ++focused; }
    void set_always_on_top(bool on) override { on_top = on; }
    void set_title(const std::string&) override {}
    void set_decorations(bool) override {}
    void set_shadow(bool) override {}
    double scale_factor() const override { return scale; }
    shell::Rect inner_rect() const override { return rect; }
    void set_input_everywhere() override {}
    void set_input_region(const std::vector<shell::Rect>&) override {}
    void close() override {}

private:
    std::string label_ = "main";
};

class FakeHost final : public Host {
public:
    shell::Window* window = nullptr;
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::string> lines;
    std::vector<std::string> opened;          // addresses handed to the desktop
    std::optional<std::string> open_failure;  // what the desktop answers them
    std::deque<std::function<void(Host&)>> tasks;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void(Host&)>> timers;  // by when due
    bool voice_managed = true;
    platform::WindowSystem* windows = nullptr;                 // the desktop's windows; none when null
    std::shared_ptr<platform::Microphones> microphone_system;  // none when null
    platform::AppCatalogue* catalogue = nullptr;               // the installed applications; none when null
    platform::AppLauncher* launcher = nullptr;
    platform::IconRenderer* icons = nullptr;
    // The open-file dialog while it is open: the window kept below it, and how it answers.
    std::optional<std::uint64_t> dialog_keeps_below;
    std::function<void(Host&, std::optional<std::string>)> dialog_done;
    TypingQueue* typing_queue = nullptr;  // none when null
    // The accessibility service's answer for the focused element; silent when unset.
    std::function<void(const platform::WindowFacts&, std::function<void(std::optional<platform::FocusedElement>)>)>
        focus_lookup;

    screen::InteractionState interaction;
    DeepLinkState deep_links;
    SharedMagicShortcutState magic_shortcut = make_magic_shortcut_state();
    voice::VoiceState voice;

    shell::Window* main_window() override { return window; }
    void spawn(std::function<void(Host&)> task) override { tasks.push_back(std::move(task)); }
    void after(std::chrono::milliseconds delay, std::function<void(Host&)> task) override {
        timers.emplace(clock + delay, std::move(task));
    }
    std::chrono::steady_clock::time_point now() override { return clock; }
    void log(std::string_view line) override { lines.emplace_back(line); }
    common::Failure open_address(const std::string& address) override {
        opened.push_back(address);
        return open_failure;
    }
    platform::WindowSystem& window_system() override { return windows ? *windows : Host::window_system(); }
    std::shared_ptr<platform::Microphones> microphones() override {
        return microphone_system ? microphone_system : Host::microphones();
    }
    platform::AppCatalogue& app_catalogue() override { return catalogue ? *catalogue : Host::app_catalogue(); }
    platform::AppLauncher& app_launcher() override { return launcher ? *launcher : Host::app_launcher(); }
    platform::IconRenderer& icon_renderer() override { return icons ? *icons : Host::icon_renderer(); }
    void choose_executable(std::uint64_t keep_below,
                           std::function<void(Host&, std::optional<std::string>)> done) override {
        dialog_keeps_below = keep_below;
        dialog_done = std::move(done);
    }
    // Closes the open dialog as the user would: with a chosen path, or cancelled.
    void close_dialog(std::optional<std::string> path) {
        auto done = std::move(dialog_done);
        dialog_done = nullptr;
        dialog_keeps_below.reset();
        if (done) done(*this, std::move(path));
    }
    TypingQueue& typing() override { return typing_queue ? *typing_queue : Host::typing(); }
    void find_focused_element(const platform::WindowFacts& window,
                              std::function<void(std::optional<platform::FocusedElement>)> done) override {
        if (focus_lookup) focus_lookup(window, std::move(done));
    }
    screen::InteractionState& interaction_state() override { return interaction; }
    DeepLinkState& deep_link_state() override { return deep_links; }
    SharedMagicShortcutState magic_shortcut_state() override { return magic_shortcut; }
    voice::VoiceState& voice_state() override {
        if (!voice_managed) throw std::logic_error("state not managed");
        return voice;
    }

    // Moves the clock on by `step` and runs the timers that are then due, in the order they fall
    // due, each with the clock at its own time, as the main loop would.
    void advance(std::chrono::steady_clock::duration step) {
        const auto until = clock + step;
        while (!timers.empty() && timers.begin()->first <= until) {
            auto due = timers.begin();
            clock = due->first;
            auto task = std::move(due->second);
            timers.erase(due);
            task(*this);
        }
        clock = until;
    }

    // Runs the queued tasks, as the runtime's workers would.
    void run_tasks() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task(*this);
        }
    }

    // Runs tasks and timers until nothing is left: a timer may queue a task and a task may set a
    // timer, so an answer that comes after both is still reached. The clock ends at the last timer.
    void settle() {
        run_tasks();
        while (!timers.empty()) {
            advance(timers.begin()->first - clock);
            run_tasks();
        }
    }
};

struct Answer {
    bool ok;
    common::Json value;
};

// A request as the shell hands it over, with every answer it gets collected.
struct Call {
    std::shared_ptr<std::vector<Answer>> answers = std::make_shared<std::vector<Answer>>();
    shell::Request request;

    Call(std::string name, shell::Payload payload) {
        request.command = name;
        request.payload = std::move(payload);
        request.window_label = "main";
        request.reply = std::make_shared<shell::Reply>(name, [answers = answers](bool ok, const common::Json& value) {
            answers->push_back({ok, value});
        });
    }
    // Drops the caller's hold on the reply, as the shell does once the handler returns.
    void release() { request.reply.reset(); }
};

}  // namespace pivra::testing
