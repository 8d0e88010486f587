#pragma once
// A voice state with fake microphones, a stepping clock, collected log lines and counted recorder
// threads, and starts whose answers are collected.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_microphones.hpp"
#include "voice/recorder.hpp"
#include "voice/voice_state.hpp"

namespace pivra::testing {

class LogLines {
public:
    void add(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Every answer a start gave; there must be exactly one.
class StartAnswers {
public:
    void add(shell::Outcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    std::vector<shell::Outcome> outcomes() const {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return outcomes_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<shell::Outcome> outcomes_;
};

struct Start {
    std::shared_ptr<voice::PendingStart> pending;
    std::shared_ptr<StartAnswers> answers = std::make_shared<StartAnswers>();

    // The one answer, once it came: null, or the error text.
    common::Json answer() const {
        EXPECT_TRUE(fakes::eventually([&] { return answers->count() > 0; }));
        const auto outcomes = answers->outcomes();
        EXPECT_EQ(outcomes.size(), 1u);
        if (outcomes.empty()) return "no answer";
        return outcomes[0].ok ? outcomes[0].value : common::Json("error: " + outcomes[0].value.get<std::string>());
    }
};

class VoiceFixture : public ::testing::Test {
protected:
    voice::VoiceState state;
    std::shared_ptr<fakes::FakeMicrophones> microphones = std::make_shared<fakes::FakeMicrophones>();
    std::shared_ptr<fakes::SteppingClock> clock = std::make_shared<fakes::SteppingClock>();
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
    std::shared_ptr<std::atomic<int>> recorders = std::make_shared<std::atomic<int>>(0);
    bool refuse_threads = false;

    voice::RecorderServices services() {
        voice::RecorderServices s;
        s.microphones = microphones;
        s.clock = clock;
        s.log = [log = log](std::string_view line) { log->add(line); };
        s.start_thread = [this, recorders = recorders](std::string_view, std::function<void()> body) {
            if (refuse_threads)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++*recorders;
            std::thread([recorders, body = std::move(body)] {
                body();
                --*recorders;
            }).detach();
        };
        return s;
    }

    Start start(std::optional<std::string> device_name = std::nullopt) {
        Start s;
        s.pending =
            voice::start_voice_recording(state, services(), std::move(device_name),
                                         [answers = s.answers](shell::Outcome o) { answers->add(std::move(o)); });
        return s;
    }

    std::shared_ptr<fakes::FakeMicrophone> add_default(std::string name = "Built-in Microphone") {
        auto microphone = microphones->add(std::move(name));
        microphones->default_device = microphone;
        return microphone;
    }

    bool recorders_ended() {
        return fakes::eventually([&] { return recorders->load() == 0; });
    }

    void TearDown() override {
        state.recording->set(false);
        EXPECT_TRUE(recorders_ended());
    }
};

}  // namespace pivra::testing
