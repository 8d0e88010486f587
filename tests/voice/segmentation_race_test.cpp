// Built with ThreadSanitizer: a fake microphone's stream thread appends audio while this thread
// asks for segments, the way the page polls a running recording.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fakes/fake_microphones.hpp"
#include "voice/microphone_input.hpp"
#include "voice/segmentation.hpp"

namespace pivra::voice {
namespace {

// 48 kHz stereo: half a second of a tone, then a second of near silence, over and over.
std::vector<float> bursts(double seconds) {
    std::vector<float> audio;
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    for (std::size_t i = 0; i < frames; ++i) {
        const bool speaking = i % 72000 < 24000;
        const float v = speaking ? (i % 2 ? 0.3f : -0.3f) : (i % 2 ? 0.0001f : -0.0001f);
        audio.push_back(v);
        audio.push_back(v);
    }
    return audio;
}

TEST(SpeechSegmentationRace, PollingWhileTheMicrophoneAppends) {
    VoiceState state;
    auto microphone = std::make_shared<fakes::FakeMicrophone>();
    microphone->audio_f32 = bursts(20.0);
    const std::size_t buffers = (microphone->audio_f32.size() / 2 + microphone->frames_per_buffer - 1) /
                                microphone->frames_per_buffer;
    fakes::FakeDevice device(microphone);

    StreamHandles handles;
    handles.last_error = state.last_error;
    handles.samples = state.samples;
    handles.paused = state.paused;
    handles.recording_id = state.recording_id;
    handles.log = [](std::string_view) {};
    auto opened = open_input_stream(device, handles);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InputStream>>(opened));

    std::uint64_t offset = 0;
    int segments = 0;
    const auto ask = [&](bool flush) {
        const auto outcome = get_voice_next_segment(state, offset, flush);
        ASSERT_TRUE(outcome.ok);
        const auto end = outcome.value["end_offset"].get<std::uint64_t>();
        if (outcome.value["ready"] == true) {
            EXPECT_GE(end, offset);
            offset = end;
        }
        segments += outcome.value["is_speech"] == true;
    };
    // Polls until the whole recording has arrived (bounded: the stream is not paced).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (microphone->buffers_delivered < buffers && std::chrono::steady_clock::now() < deadline) ask(false);
    opened = std::string();  // the stream is released
    ask(true);
    ask(true);

    EXPECT_EQ(microphone->buffers_delivered, buffers);
    EXPECT_EQ(offset, state.samples->with([](const SampleBuffer& s) { return s.size(); }));
    EXPECT_GE(segments, 10);  // one per burst, at least
}

}  // namespace
}  // namespace pivra::voice
