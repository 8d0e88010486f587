#include "voice/recorder.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "voice_fixture.hpp"

namespace pivra::voice {
namespace {

using Lines = std::vector<std::string>;

const std::string kNoInput = "VOICE_NO_INPUT_DEVICE: No microphone was found on this computer.";
const std::string kNotFound = "VOICE_DEVICE_NOT_FOUND: The selected microphone is not connected.";
const std::string kCouldNotOpen =
    "VOICE_DEVICE_UNAVAILABLE: Pivra couldn't open your microphone. Try again in a moment.";
const std::string kCouldNotList =
    "VOICE_DEVICE_UNAVAILABLE: Couldn't list your microphones. Reconnect the device and try again.";
const std::string kNoResponse = "VOICE_DEVICE_UNAVAILABLE: Microphone did not respond in time. Try again in a moment.";
const std::string kCouldNotStart = "VOICE_DEVICE_UNAVAILABLE: Pivra couldn't start your microphone. Please try again.";

common::Json error(const std::string& text) { return "error: " + text; }

class Recorder : public testing::VoiceFixture {};

TEST_F(Recorder, ChoosesTheDeviceByExactName) {
    const struct Row {
        const char* label;
        std::optional<std::string> request;
        bool with_default;
        std::vector<std::optional<std::string>> names;  // the listed devices
        std::optional<std::string> enumeration_error;
        common::Json answer;
        Lines lines;
        int opened;  // index of the listed device that was opened; -1 the default one; -2 none
    } rows[] = {
        {"absent", std::nullopt, true, {"USB Mic"}, {}, nullptr, {}, -1},
        {"default", "default", true, {"USB Mic"}, {}, nullptr, {}, -1},
        {"named", "USB Mic", true, {"Other", "USB Mic"}, {}, nullptr, {}, 1},
        {"no default", std::nullopt, false, {"USB Mic"}, {}, error(kNoInput), {"[voice] " + kNoInput}, -2},
        {"another case", "Default", true, {"USB Mic"}, {}, error(kNotFound), {"[voice] " + kNotFound}, -2},
        {"trimmed", "USB Mic ", true, {"USB Mic"}, {}, error(kNotFound), {"[voice] " + kNotFound}, -2},
        {"unreadable name", "USB Mic", true, {std::nullopt}, {}, error(kNotFound), {"[voice] " + kNotFound}, -2},
        {"empty, none so named", "", true, {"USB Mic"}, {}, error(kNoInput), {"[voice] " + kNoInput}, -2},
        {"empty, one so named", "", true, {"USB Mic", ""}, {}, nullptr, {}, 1},
        {"listing fails",
         "USB Mic",
         true,
         {"USB Mic"},
         "Connection refused",
         error(kCouldNotList),
         {"[voice] device enumeration failed: Connection refused", "[voice] " + kCouldNotList},
         -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        microphones = std::make_shared<fakes::FakeMicrophones>();
        log = std::make_shared<testing::LogLines>();
        state.recording->set(false);
        std::vector<std::shared_ptr<fakes::FakeMicrophone>> listed;
        for (const auto& name : row.names) listed.push_back(microphones->add(name));
        auto fallback = std::make_shared<fakes::FakeMicrophone>();
        if (row.with_default) microphones->default_device = fallback;
        microphones->enumeration_error = row.enumeration_error;

        const auto started = start(row.request);
        EXPECT_EQ(started.answer(), row.answer);
        EXPECT_EQ(log->lines(), row.lines);
        EXPECT_EQ(fallback->opens, row.opened == -1 ? 1 : 0);
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(listed[i]->opens, static_cast<int>(i) == row.opened ? 1 : 0) << i;
        EXPECT_EQ(state.recording->get(), row.answer.is_null());
        state.recording->set(false);
        ASSERT_TRUE(recorders_ended());
    }
}

TEST_F(Recorder, RetriesThreeTimesThenFallsBackOnceForANamedDevice) {
    const struct Row {
        const char* label;
        bool named;
        bool with_default;
        bool default_opens;
        common::Json answer;
        Lines tail;  // after the three attempt lines
    } rows[] = {
        {"named, default opens", true, true, true, nullptr, {"[voice] falling back to the default microphone"}},
        {"named, default fails too",
         true,
         true,
         false,
         error(kCouldNotOpen),
         {"[voice] falling back to the default microphone", "[voice] giving up on microphone: Device busy",
          "[voice] " + kCouldNotOpen}},
        {"named, no default",
         true,
         false,
         false,
         error(kCouldNotOpen),
         {"[voice] giving up on microphone: attempt 3", "[voice] " + kCouldNotOpen}},
        {"default fails",
         false,
         true,
         false,
         error(kCouldNotOpen),
         {"[voice] giving up on microphone: attempt 3", "[voice] " + kCouldNotOpen}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        microphones = std::make_shared<fakes::FakeMicrophones>();
        log = std::make_shared<testing::LogLines>();
        clock = std::make_shared<fakes::SteppingClock>();
        state.recording->set(false);
        auto failing = microphones->add("USB Mic");
        failing->on_open = [](int n) { return std::optional<std::string>("attempt " + std::to_string(n)); };
        auto fallback = std::make_shared<fakes::FakeMicrophone>();
        if (!row.default_opens) fallback->config_error = "Device busy";
        fallback->audio_f32.assign(480 * 2, 0.25f);
        if (row.with_default) microphones->default_device = row.named ? fallback : failing;

        const auto started = start(row.named ? std::optional<std::string>("USB Mic") : std::nullopt);
        EXPECT_EQ(started.answer(), row.answer);
        Lines expected = {"[voice] microphone open attempt 1 failed: attempt 1",
                          "[voice] microphone open attempt 2 failed: attempt 2",
                          "[voice] microphone open attempt 3 failed: attempt 3"};
        expected.insert(expected.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(log->lines(), expected);
        EXPECT_EQ(clock->pauses_of(kAttemptPause), 2);
        if (row.answer.is_null()) {
            EXPECT_TRUE(
                fakes::eventually([&] { return state.samples->with([](auto& s) { return s.size(); }) == 160; }));
            EXPECT_EQ(state.last_error->get(), std::nullopt);
        } else {
            EXPECT_FALSE(state.recording->get());
            EXPECT_EQ(state.last_error->get(), kCouldNotOpen);
        }
        state.recording->set(false);
        ASSERT_TRUE(recorders_ended());
        EXPECT_EQ(fallback->live_streams, 0);
    }
}

TEST_F(Recorder, AStartResetsTheStateAndKeepsTheMicrophoneUntilTheRecordingEnds) {
    auto microphone = add_default();
    state.paused->set(true);
    state.last_error->set("old");
    state.samples->with([](SampleBuffer& s) { s.push_back(1.0f); });
    state.noise_floor->set(0.5f);
    state.noise_floor_offset->set(99);
    state.recording_id->set(7);

    const auto started = start();
    EXPECT_EQ(started.answer(), nullptr);
    EXPECT_TRUE(state.recording->get());
    EXPECT_EQ(state.recording_id->get(), 8u);
    EXPECT_FALSE(state.paused->get());
    EXPECT_EQ(state.last_error->get(), std::nullopt);
    EXPECT_EQ(state.noise_floor->get(), 0.0f);
    EXPECT_EQ(state.noise_floor_offset->get(), 0u);
    EXPECT_EQ(state.samples->with([](auto& s) { return s.size(); }), 0u);
    EXPECT_EQ(microphone->live_streams, 1);
    EXPECT_TRUE(log->lines().empty());

    // A second start changes nothing and answers null.
    const auto again = start();
    EXPECT_EQ(again.pending, nullptr);
    EXPECT_EQ(again.answer(), nullptr);
    EXPECT_EQ(state.recording_id->get(), 8u);
    EXPECT_EQ(microphone->opens, 1);

    state.recording->set(false);
    EXPECT_TRUE(recorders_ended());
    EXPECT_EQ(microphone->live_streams, 0);
    EXPECT_GE(clock->pauses_of(kKeepAlivePeriod), 1);
}

TEST_F(Recorder, ACancelDuringTheFirstAttemptEndsTheRecorderWithoutAnotherAttempt) {
    auto microphone = add_default();
    auto gate = std::make_shared<fakes::Gate>();
    microphone->on_open = [gate](int) {
        gate->wait();
        return std::optional<std::string>("Device busy");
    };
    const auto started = start();
    ASSERT_TRUE(fakes::eventually([&] { return microphone->opens == 1; }));
    state.recording_id->with([](std::uint64_t& id) { ++id; });  // what cancel does
    state.recording->set(false);
    gate->open();

    EXPECT_EQ(started.answer(), error(kCouldNotStart));
    EXPECT_TRUE(recorders_ended());
    EXPECT_EQ(microphone->opens, 1);
    EXPECT_EQ(log->lines(), Lines{"[voice] microphone open attempt 1 failed: Device busy"});
    EXPECT_EQ(state.last_error->get(), std::nullopt);
}

TEST_F(Recorder, AMicrophoneSlowerThanTheWaitIsLetGoWhenItOpens) {
    auto microphone = add_default();
    auto gate = std::make_shared<fakes::Gate>();
    microphone->on_open = [gate](int) {
        gate->wait();
        return std::optional<std::string>();
    };
    const auto started = start();
    ASSERT_NE(started.pending, nullptr);
    started.pending->time_out();
    EXPECT_EQ(started.answer(), error(kNoResponse));
    EXPECT_FALSE(state.recording->get());
    EXPECT_EQ(state.last_error->get(), std::nullopt);

    gate->open();
    EXPECT_TRUE(recorders_ended());
    EXPECT_EQ(microphone->opens, 1);
    EXPECT_EQ(microphone->live_streams, 0);
    EXPECT_EQ(started.answers->count(), 1u);  // the late outcome is dropped
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(Recorder, ATimeOutDuringTheRecordersAnswerReturnsOnlyOnceTheStartIsAnswered) {
    // The recorder's outcome (no microphone) is being delivered, slowly, when the wait runs out:
    // the time-out must not return before that answer is in, nor add one of its own.
    std::atomic<bool> answering = false;
    auto answers = std::make_shared<testing::StartAnswers>();
    const auto pending = start_voice_recording(state, services(), std::nullopt, [&, answers](shell::Outcome o) {
        answering = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answers->add(std::move(o));
    });
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(fakes::eventually([&] { return answering.load(); }));
    pending->time_out();
    ASSERT_EQ(answers->count(), 1u);
    EXPECT_EQ(answers->outcomes()[0].value, kNoInput);
}

TEST_F(Recorder, ALateRecorderNeverTouchesANewerRecording) {
    // The first recording's microphone hangs in its third attempt; the start times out, the user
    // starts again, and only then does the old attempt fail.
    auto slow = microphones->add("Slow Mic");
    auto gate = std::make_shared<fakes::Gate>();
    slow->on_open = [gate](int n) {
        if (n == 3) gate->wait();
        return std::optional<std::string>("Device busy");
    };
    auto fallback = add_default("Built-in Microphone");
    fallback->audio_f32.assign(480 * 2, 0.5f);

    const auto first = start("Slow Mic");
    ASSERT_TRUE(fakes::eventually([&] { return slow->opens == 3; }));
    first.pending->time_out();
    EXPECT_EQ(first.answer(), error(kNoResponse));

    const auto second = start();
    EXPECT_EQ(second.answer(), nullptr);
    ASSERT_EQ(fallback->live_streams, 1);
    gate->open();
    ASSERT_TRUE(fakes::eventually([&] { return recorders->load() == 1; }));

    EXPECT_TRUE(state.recording->get());
    EXPECT_EQ(state.last_error->get(), std::nullopt);
    EXPECT_EQ(fallback->live_streams, 1);
    EXPECT_EQ(fallback->opens, 1);  // the old recorder skipped its fallback
    const Lines lines = log->lines();
    EXPECT_EQ(lines.back(), "[voice] microphone open attempt 3 failed: Device busy");
}

TEST_F(Recorder, AStreamErrorOfTheRunningRecordingIsItsLastErrorAndItGoesOn) {
    auto microphone = add_default();
    const auto started = start();
    EXPECT_EQ(started.answer(), nullptr);
    microphone->fail_stream("Entity killed");
    EXPECT_EQ(state.last_error->get(), "Audio stream error: Entity killed");
    EXPECT_TRUE(state.recording->get());
    EXPECT_EQ(log->lines(), Lines{"[voice] Audio stream error: Entity killed"});
}

TEST_F(Recorder, WithoutAThreadTheStartFailsAndNothingRecords) {
    add_default();
    refuse_threads = true;
    const auto started = start();
    EXPECT_EQ(started.answer(), error(kCouldNotStart));
    EXPECT_FALSE(state.recording->get());
}

}  // namespace
}  // namespace pivra::voice
