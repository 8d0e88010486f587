#pragma once
// A desktop that a test scripts in a few lines: its windows, the one in front, the executables of
// its processes, and the text fields of its browser windows.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "platform/text_fields.hpp"
#include "platform/window_system.hpp"

namespace fakes {

class FakeWindowSystem final : public platform::WindowSystem {
public:
    std::vector<platform::WindowFacts> windows;  // topmost first
    std::optional<platform::WindowFacts> foreground;
    std::map<std::uint32_t, platform::ProcessImage> processes;  // a pid missing here cannot be read
    platform::OwnProcess own{4242, "pivra"};
    int image_queries = 0;

    std::vector<platform::WindowFacts> client_windows() override { return windows; }
    std::optional<platform::WindowFacts> foreground_window() override { return foreground; }
    platform::ProcessImage process_image(const platform::WindowFacts& window) override {
        ++image_queries;
        auto it = processes.find(window.pid);
        return it == processes.end() ? platform::ProcessImage{} : it->second;
    }
    platform::OwnProcess own_process() override { return own; }
};

class FakeTextFields final : public platform::TextFieldReader {
public:
    std::vector<std::string> values;
    int reads = 0;

    std::vector<std::string> text_field_values(const platform::WindowFacts&) override {
        ++reads;
        return values;
    }
};

// Time that moves only when slept through or advanced by the test.
class FakeClock final : public common::Clock {
public:
    mutable TimePoint time{};
    mutable std::vector<std::chrono::nanoseconds> sleeps;
    std::function<void()> on_sleep;

    TimePoint now() const override { return time; }
    void sleep_for(std::chrono::nanoseconds duration) const override {
        sleeps.push_back(duration);
        time += duration;
        if (on_sleep) on_sleep();
    }
    void advance(std::chrono::nanoseconds duration) { time += duration; }
};

}  // namespace fakes
