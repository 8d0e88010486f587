// The microphones of a real sound server: a private PulseAudio per test, with pipe sources fed in
// real time with generated speech.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "common/base64.hpp"
#include "common/log.hpp"
#include "fakes/fake_microphones.hpp"
#include "platform/detached_thread.hpp"
#include "platform/microphones.hpp"
#include "sound_server.hpp"
#include "voice/microphone_input.hpp"
#include "voice/recorder.hpp"
#include "voice/recording_control.hpp"
#include "voice/voice_sink.hpp"

namespace pivra::voice {
namespace {

using namespace std::chrono_literals;

class PulseMicrophones : public ::testing::Test {
protected:
    testing_audio::SoundServer server;
    VoiceState state;

    RecorderServices services() {
        RecorderServices s;
        s.microphones = platform::system_microphones();
        s.clock = std::make_shared<common::SystemClock>();
        s.log = [](std::string_view line) { common::log_line(line); };
        s.start_thread = platform::start_detached_thread;
        return s;
    }

    // Starts a recording and waits for its answer.
    shell::Outcome start(std::optional<std::string> device) {
        auto answered = std::make_shared<std::optional<shell::Outcome>>();
        auto mutex = std::make_shared<std::mutex>();
        auto pending = start_voice_recording(state, services(), std::move(device), [=](shell::Outcome o) {
            std::lock_guard lock(*mutex);
            *answered = std::move(o);
        });
        EXPECT_TRUE(fakes::eventually([&] {
            std::lock_guard lock(*mutex);
            return answered->has_value();
        }));
        std::lock_guard lock(*mutex);
        return answered->value_or(shell::failure("no answer"));
    }

    std::size_t count() {
        return state.samples->with([](const SampleBuffer& s) { return s.size(); });
    }

    std::vector<float> stop() {
        begin_stop(state);
        std::this_thread::sleep_for(kStopWait);
        const auto stopped = finish_stop(state);
        EXPECT_TRUE(stopped.ok);
        const auto text = stopped.value[0].get<std::string>();
        if (text.empty()) return {};
        const auto bytes = common::base64_decode(text);
        std::vector<float> samples((bytes->size() - 68) / 4);
        std::memcpy(samples.data(), bytes->data() + 68, samples.size() * 4);
        return samples;
    }

    void TearDown() override {
        begin_cancel(state);
        std::this_thread::sleep_for(kCancelWait);
    }
};

std::string text_of(const shell::Outcome& o) { return (o.ok ? "" : "error: ") + common::dump_json(o.value); }

TEST_F(PulseMicrophones, ListsTheMicrophonesButNotTheMonitorsAndRecordsTheDefaultOne) {
    auto none = get_audio_devices(*platform::system_microphones());
    EXPECT_EQ(text_of(none), "[]");
    EXPECT_EQ(text_of(start(std::nullopt)),
              "error: \"VOICE_NO_INPUT_DEVICE: No microphone was found on this computer.\"");

    const auto test_mic = server.add_pipe_source("test_mic", "Test Mic", "float32le", 48000, 2);
    server.add_pipe_source("other_mic", "Other Mic", "s16le", 44100, 1);
    EXPECT_EQ(text_of(get_audio_devices(*platform::system_microphones())), R"(["Test Mic","Other Mic"])");
    EXPECT_EQ(text_of(start("test mic")),
              "error: \"VOICE_DEVICE_NOT_FOUND: The selected microphone is not connected.\"");

    // The speech arrives sample for sample as the picker makes it: 48 kHz divides evenly, so
    // the buffers the server chose do not matter.
    server.set_default_source("test_mic");
    const auto bytes = testing_audio::speech(server.folder(), "floating-point", 32, 48000, 2);
    std::vector<float> fed(bytes.size() / 4);
    std::memcpy(fed.data(), bytes.data(), fed.size() * 4);
    VoiceState expected_state;
    AudioSink picker = pivra::testing::sink_for(expected_state, 48000, 2);
    append_audio_f32(picker, fed);
    const auto expected =
        expected_state.samples->with([](const SampleBuffer& s) { return std::vector<float>(s.begin(), s.end()); });

    ASSERT_EQ(text_of(start(std::nullopt)), "null");
    testing_audio::Feeder(test_mic.fifo, 48000 * 2 * 4).feed(bytes);
    EXPECT_TRUE(fakes::eventually([&] { return count() >= expected.size(); }, 3000ms));
    const auto recorded = stop();
    ASSERT_EQ(recorded.size(), expected.size());
    EXPECT_EQ(std::memcmp(recorded.data(), expected.data(), expected.size() * 4), 0);
    EXPECT_EQ(state.last_error->get(), std::nullopt);
}

TEST_F(PulseMicrophones, ASixteenBitMicrophoneRecordsThroughTheIntegerPath) {
    const auto other = server.add_pipe_source("other_mic", "Other Mic", "s16le", 44100, 1);
    const auto bytes = testing_audio::speech(server.folder(), "signed-integer", 16, 44100, 1);
    std::vector<std::int16_t> fed(bytes.size() / 2);
    std::memcpy(fed.data(), bytes.data(), fed.size() * 2);

    ASSERT_EQ(text_of(start("Other Mic")), "null");
    testing_audio::Feeder(other.fifo, 44100 * 2).feed(bytes);
    const std::size_t frames = fed.size();
    const std::size_t expected = (frames * 16000 + 44099) / 44100;
    EXPECT_TRUE(fakes::eventually([&] { return count() + 2 >= expected; }, 3000ms));
    const auto recorded = stop();
    ASSERT_NEAR(static_cast<double>(recorded.size()), static_cast<double>(expected), 2.0);
    // Every value is one fed sample over 32767, taken near its place in time.
    for (std::size_t k = 0; k < recorded.size(); k += 97) {
        const std::size_t frame = static_cast<std::size_t>(static_cast<double>(k) * 2.75625 + 0.5);
        bool found = false;
        for (std::size_t f = frame > 2 ? frame - 2 : 0; f < std::min(frame + 3, frames) && !found; ++f)
            found = recorded[k] == static_cast<float>(fed[f]) / 32767.0f;
        EXPECT_TRUE(found) << k;
    }
}

TEST_F(PulseMicrophones, AnUnloadedMicrophoneIsAStreamErrorAndAnUnfedOneDeliversNothing) {
    const auto test_mic = server.add_pipe_source("test_mic", "Test Mic", "float32le", 48000, 2);
    ASSERT_EQ(text_of(start("Test Mic")), "null");
    testing_audio::Feeder feeder(test_mic.fifo, 48000 * 2 * 4);
    feeder.feed(std::vector<unsigned char>(48000 * 2 * 4 / 4, 0));  // 250 ms of silence
    ASSERT_TRUE(fakes::eventually([&] { return count() >= 4000; }, 2000ms));

    // The feeder stopped: the count stands still while the recording goes on.
    std::this_thread::sleep_for(200ms);
    const std::size_t still = count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(), still);
    EXPECT_EQ(text_of(get_voice_recording_health(state)),
              R"({"is_recording":true,"sample_count":)" + std::to_string(still) + R"(,"last_error":null})");

    ASSERT_EQ(server.pactl({"unload-module", std::to_string(test_mic.module)}).status, 0);
    ASSERT_TRUE(fakes::eventually([&] { return state.last_error->get().has_value(); }, 2000ms));
    const auto health = get_voice_recording_health(state).value;
    EXPECT_EQ(health["is_recording"], true);
    EXPECT_EQ(health["sample_count"], still);
    EXPECT_EQ(health["last_error"], "Audio stream error: Entity killed");
}

TEST_F(PulseMicrophones, StopAndCancelLetTheMicrophoneGoWithin100Ms) {
    server.add_pipe_source("test_mic", "Test Mic", "float32le", 48000, 2);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "stop");
        ASSERT_EQ(text_of(start("Test Mic")), "null");
        ASSERT_EQ(server.record_streams(), 1);
        if (cancel)
            begin_cancel(state);
        else
            begin_stop(state);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(server.record_streams(), 0);
        std::this_thread::sleep_for(50ms);
        if (cancel)
            finish_cancel(state);
        else
            finish_stop(state);
    }
}

TEST(PulseMicrophonesWithoutServer, AnswerTheLibrarysText) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pivra/native", 1);
    EXPECT_EQ(text_of(get_audio_devices(*platform::system_microphones())), R"(error: "Connection refused")");
    EXPECT_EQ(platform::system_microphones()->default_input(), nullptr);
}

}  // namespace
}  // namespace pivra::voice
