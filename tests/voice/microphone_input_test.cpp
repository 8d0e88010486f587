#include "voice/microphone_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "voice_fixture.hpp"
#include "voice_sink.hpp"

namespace pivra::voice {
namespace {

using testing::sink_for;

std::size_t count(const VoiceState& state) {
    return state.samples->with([](const SampleBuffer& s) { return s.size(); });
}

std::vector<float> values(const VoiceState& state) {
    return state.samples->with([](const SampleBuffer& s) { return std::vector<float>(s.begin(), s.end()); });
}

// A buffer whose frame i holds (i, -i + 0.5, ...) per channel, so each value shows its frame.
std::vector<float> numbered_frames(std::size_t frames, std::size_t channels, std::size_t first = 0) {
    std::vector<float> buffer;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            buffer.push_back(static_cast<float>(first + i) * (c % 2 ? -1.0f : 1.0f) + static_cast<float>(c));
    return buffer;
}

TEST(MicrophoneInput, PicksOneValuePerSixteenthOfAMillisecondAcrossBuffers) {
    const struct Row {
        std::uint32_t rate;
        std::size_t frames;
        std::vector<std::size_t> appended;  // per buffer
        std::vector<float> positions;       // after each buffer
    } rows[] = {
        {48000, 480, {160, 160}, {0.0f, 0.0f}},
        {48000, 1024, {342, 341, 341, 342}, {2.0f, 1.0f, 0.0f, 2.0f}},
        {16000, 160, {160, 160}, {0.0f, 0.0f}},
        {8000, 80, {159, 160, 160}, {-0.5f, -0.5f, -0.5f}},
    };
    for (const Row& row : rows) {
        VoiceState state;
        AudioSink sink = sink_for(state, row.rate, 2);
        std::size_t total = 0;
        for (std::size_t b = 0; b < row.appended.size(); ++b) {
            append_audio_f32(sink, numbered_frames(row.frames, 2));
            total += row.appended[b];
            EXPECT_EQ(count(state), total) << row.rate << "/" << row.frames << " buffer " << b;
            EXPECT_EQ(sink.position, row.positions[b]) << row.rate << "/" << row.frames << " buffer " << b;
        }
    }
}

TEST(MicrophoneInput, ValueKIsTheChannelMeanOfFrameThreeKAt48kHz) {
    VoiceState state;
    AudioSink sink = sink_for(state, 48000, 2);
    const auto buffer = numbered_frames(480, 2);
    append_audio_f32(sink, buffer);
    const auto got = values(state);
    ASSERT_EQ(got.size(), 160u);
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], (buffer[6 * k] + buffer[6 * k + 1]) / 2.0f) << k;
}

TEST(MicrophoneInput, At44100HzThePositionCarriesTheFloatError) {
    VoiceState state;
    AudioSink sink = sink_for(state, 44100, 1);
    EXPECT_EQ(sink.step, 2.75625f);
    std::vector<float> positions;
    for (int b = 0; b < 3; ++b) {
        append_audio_f32(sink, numbered_frames(441, 1));
        EXPECT_EQ(count(state), 160u * (b + 1));
        positions.push_back(sink.position);
    }
    EXPECT_NEAR(positions[0], 0.00064, 0.00001);
    EXPECT_GT(positions[1], positions[0]);
    EXPECT_GT(positions[2], positions[1]);
}

TEST(MicrophoneInput, SixteenBitValuesAreDividedBy32767) {
    VoiceState state;
    AudioSink mono = sink_for(state, 16000, 1);
    append_audio_i16(mono, std::vector<std::int16_t>{32767, -32768, 0});
    AudioSink stereo = sink_for(state, 16000, 2);
    append_audio_i16(stereo, std::vector<std::int16_t>{16384, -16384});
    EXPECT_EQ(values(state), (std::vector<float>{1.0f, -32768.0f / 32767.0f, 0.0f, 0.0f}));
}

TEST(MicrophoneInput, ATrailingPartialFrameIsDroppedAndTheNextBufferStartsOnAFrame) {
    VoiceState state;
    AudioSink sink = sink_for(state, 16000, 2);
    append_audio_f32(sink, std::vector<float>{1, 3, 5, 7, 100});  // two frames and a stray value
    append_audio_f32(sink, std::vector<float>{9, 11});
    EXPECT_EQ(values(state), (std::vector<float>{2, 6, 10}));
}

TEST(MicrophoneInput, PausedOrStaleBuffersLeaveSamplesAndPositionAlone) {
    VoiceState state;
    AudioSink sink = sink_for(state, 48000, 1);
    append_audio_f32(sink, numbered_frames(100, 1));  // 34 values, position 2
    ASSERT_EQ(sink.position, 2.0f);

    state.paused->set(true);
    append_audio_f32(sink, numbered_frames(100, 1));
    EXPECT_EQ(count(state), 34u);
    EXPECT_EQ(sink.position, 2.0f);

    state.paused->set(false);
    append_audio_f32(sink, numbered_frames(100, 1, 100));
    EXPECT_EQ(count(state), 67u);
    EXPECT_EQ(values(state)[34], 102.0f);  // the picking went on from the saved position

    state.recording_id->set(sink.own_recording_id + 1);
    append_audio_f32(sink, numbered_frames(100, 1));
    EXPECT_EQ(count(state), 67u);
}

TEST(MicrophoneInput, AStreamErrorIsOneLineAndTheLastErrorOfItsOwnRecordingOnly) {
    VoiceState state;
    state.recording->set(true);
    state.recording_id->set(4);
    testing::LogLines log;
    const LogLine to_log = [&](std::string_view line) { log.add(line); };

    record_stream_error(state.last_error, state.recording_id, 4, "Entity killed", to_log);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[voice] Audio stream error: Entity killed"});
    EXPECT_EQ(state.last_error->get(), "Audio stream error: Entity killed");
    EXPECT_TRUE(state.recording->get());

    state.last_error->set(std::nullopt);
    record_stream_error(state.last_error, state.recording_id, 3, "Connection terminated", to_log);
    EXPECT_EQ(state.last_error->get(), std::nullopt);
}

class OpenInputStream : public testing::VoiceFixture {};

TEST_F(OpenInputStream, RefusesFormatsOtherThanI16AndF32AndPassesOnTheLibrarysTexts) {
    auto microphone = microphones->add("Mic");
    fakes::FakeDevice device(microphone);
    StreamHandles handles{state.last_error,       state.samples, state.paused, state.recording_id, 0,
                          [](std::string_view) {}};
    auto error_of = [&] {
        auto opened = open_input_stream(device, handles);
        return std::holds_alternative<std::string>(opened) ? std::get<std::string>(opened) : std::string("opened");
    };

    microphone->config.format = platform::SampleFormat::other;
    EXPECT_EQ(error_of(), "unsupported sample format");
    microphone->config.format = platform::SampleFormat::i16;
    microphone->config_error = "No such entity";
    EXPECT_EQ(error_of(), "No such entity");
    microphone->config_error.reset();
    microphone->build_error = "Invalid argument";
    EXPECT_EQ(error_of(), "Invalid argument");
    microphone->build_error.reset();
    microphone->play_error = "Access denied";
    EXPECT_EQ(error_of(), "Access denied");
    EXPECT_EQ(microphone->live_streams, 0);  // the stream that did not play was released
    microphone->play_error.reset();
    EXPECT_EQ(error_of(), "opened");
    EXPECT_EQ(microphone->live_streams, 0);
}

}  // namespace
}  // namespace pivra::voice
