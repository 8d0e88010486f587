// The speech segmenter: its edge cases in one table, the noise floor's rules, and spoken audio
// through the real picker against an independent single-precision model run at test time.

#include "voice/segmentation.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "common/base64.hpp"
#include "sound_server.hpp"
#include "voice/level.hpp"
#include "voice/microphone_input.hpp"
#include "voice/wav.hpp"
#include "voice_sink.hpp"

namespace pivra::voice {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Samples = std::vector<float>;

Samples quiet(std::size_t n) { return Samples(n, 0.0f); }

// n samples with one loud frame (±0.5) at each of the given starts.
Samples loud_frames_in(std::size_t n, std::initializer_list<std::size_t> starts) {
    Samples s = quiet(n);
    for (std::size_t start : starts)
        for (std::size_t i = start; i < start + kFrameLength && i < n; ++i) s[i] = i % 2 ? -0.5f : 0.5f;
    return s;
}

// Every sample loud and each one different, so a segment's WAV shows where it starts.
Samples loud(std::size_t n) {
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = 0.25f + static_cast<float>(i % 1000) / 4000.0f;
    return s;
}

void put(const VoiceState& state, const Samples& samples) {
    state.samples->with([&](SampleBuffer& buffer) {
        buffer.clear();
        for (float x : samples) buffer.push_back(x);
    });
}

// The segment's first sample, from its WAV's length and the answer's end.
std::size_t segment_start(const common::Json& answer) {
    const auto bytes = common::base64_decode(answer["wav_b64"].get<std::string>());
    EXPECT_TRUE(bytes && bytes->size() >= 68);
    if (!bytes || bytes->size() < 68) return 0;
    return answer["end_offset"].get<std::size_t>() - (bytes->size() - 68) / 4;
}

TEST(SpeechSegmentation, AnswersEachCaseOfTheRules) {
    struct Row {
        const char* name;
        Samples samples;
        std::uint64_t offset;
        bool flush;
        bool ready;
        std::uint64_t end_offset;
        std::optional<std::size_t> start;     // a speech segment from start to end_offset
        float floor;                          // before the call
        std::optional<std::uint64_t> folded;  // the floor's offset before the call; none: 0
    };
    // No segment: ready or not, and the offset answered.
    const auto none = [](const char* name, Samples samples, std::uint64_t offset, bool flush, bool ready,
                         std::uint64_t end) { return Row{name, std::move(samples), offset, flush, ready, end, {}, 0.0f, {}}; };
    // A speech segment [start, end).
    const auto speech = [](const char* name, Samples samples, std::uint64_t offset, bool flush, std::uint64_t end,
                           std::size_t start) {
        return Row{name, std::move(samples), offset, flush, true, end, start, 0.0f, {}};
    };
    Row nan_floor = speech("a floor that is not a number gives the least threshold", [] {
        Samples s = quiet(24640);
        for (std::size_t i = 16000; i < 16320; ++i) s[i] = 0.0078125f;  // just above 0.006
        return s;
    }(), 0, false, 18720, 12800);
    nan_floor.floor = kNaN;
    nan_floor.folded = 24640;  // nothing new to fold, so the floor stays as it is
    Samples pre_rolled = quiet(16000);
    const Samples unbroken = loud(170000);
    pre_rolled.insert(pre_rolled.end(), unbroken.begin(), unbroken.end());
    const Row rows[] = {
        none("empty", {}, 0, false, false, 0),
        none("empty, flushed", {}, 0, true, true, 0),
        none("silence short of the idle step", quiet(19199), 0, false, false, 0),
        none("silence of the idle step keeps 200 ms", quiet(19200), 0, false, true, 16000),
        none("silence, flushed", quiet(5000), 0, true, true, 5000),
        none("a loud frame, 25 quiet frames after it", loud_frames_in(24320, {16000}), 0, false, false, 0),
        none("a loud frame, one sample short of the 26th", loud_frames_in(24639, {16000}), 0, false, false, 0),
        speech("a loud frame closed by the 26th quiet frame", loud_frames_in(24640, {16000}), 0, false, 18720, 12800),
        speech("the pre-roll stops at the offset", loud_frames_in(24640, {16000}), 13000, false, 18720, 13000),
        speech("the tail stops at the end", loud_frames_in(24640, {16000, 24000}), 0, true, 24640, 12800),
        none("an open utterance waits", loud_frames_in(20000, {16000}), 0, false, false, 0),
        none("an open utterance, offset kept", loud_frames_in(20000, {16000}), 700, false, false, 700),
        speech("an open utterance, flushed", loud_frames_in(20000, {16000}), 0, true, 20000, 12800),
        speech("unbroken speech cut at 10 s from an aligned start", unbroken, 0, false, 160000, 0),
        speech("unbroken speech cut at the first frame end 10 s after an unaligned start", unbroken, 100, false, 160320,
               100),
        speech("unbroken speech with its pre-roll", pre_rolled, 0, false, 172800, 12800),
        speech("speech right after a cut continues there", unbroken, 160000, true, 170000, 160000),
        none("an offset beyond the end is the end", loud_frames_in(24640, {16000}), 50000, false, false, 24640),
        none("an offset beyond the end, flushed", loud_frames_in(24640, {16000}), 50000, true, true, 24640),
        none("samples that are not numbers are quiet", Samples(19200, kNaN), 0, false, true, 16000),
        nan_floor,
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VoiceState state;
        put(state, row.samples);
        state.noise_floor->set(row.floor);
        state.noise_floor_offset->set(row.folded.value_or(0));

        const shell::Outcome outcome = get_voice_next_segment(state, row.offset, row.flush);
        ASSERT_TRUE(outcome.ok);
        const common::Json& answer = outcome.value;
        ASSERT_EQ(answer.size(), 5u);
        EXPECT_EQ(answer["ready"], row.ready);
        EXPECT_EQ(answer["is_speech"], row.start.has_value());
        EXPECT_EQ(answer["end_offset"], row.end_offset);
        if (row.start) {
            EXPECT_EQ(segment_start(answer), *row.start);
            const auto& s = row.samples;
            const Samples segment(s.begin() + static_cast<std::ptrdiff_t>(*row.start),
                                  s.begin() + static_cast<std::ptrdiff_t>(row.end_offset));
            EXPECT_EQ(answer["wav_b64"], std::get<std::string>(encode_wav_base64(segment)));
            EXPECT_EQ(answer["rms"], level_json(rms(segment)));
        } else {
            EXPECT_EQ(answer["rms"], 0);
            EXPECT_EQ(answer["wav_b64"], "");
        }
    }
}

TEST(SpeechSegmentation, TheAnswersKeysAndNumbersAreWrittenAsThePageReadsThem) {
    VoiceState state;
    put(state, loud_frames_in(24640, {16000}));
    const auto text = common::dump_json(get_voice_next_segment(state, 0, false).value);
    // A ±0.5 frame inside 5,920 samples: √(80 / 5920) in single precision, written shortest.
    const std::string head = R"({"ready":true,"is_speech":true,"end_offset":18720,"rms":0.11624764,"wav_b64":"UklGR)";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(common::dump_json(get_voice_next_segment(state, 18720, false).value),
              R"({"ready":false,"is_speech":false,"end_offset":18720,"rms":0,"wav_b64":""})");
}

// A frame whose every sample is v; for a power of two its level is exactly |v|.
Samples frame_of(float v) { return Samples(kFrameLength, v); }

Samples join(std::initializer_list<Samples> parts) {
    Samples all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(SpeechSegmentation, TheNoiseFloorFallsAtOnceRisesSlowlyAndIgnoresSpeech) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float floor;
        Samples samples;
        float after;
    } rows[] = {
        {"zero becomes the default at the first call", 0.0f, {}, 0.0f},  // no new audio: untouched
        {"zero becomes the default, silent frames leave it", 0.0f, quiet(640), 0.006f},
        {"not a number becomes the default", kNaN, quiet(320), 0.006f},
        {"negative becomes the default", -1.0f, quiet(320), 0.006f},
        {"infinite becomes the default", inf, quiet(320), 0.006f},
        {"a quieter frame lowers it at once", 0.0f, frame_of(0.00390625f), 0.00390625f},
        {"never below the lowest floor", 0.0f, frame_of(0.000244140625f), 0.0005f},
        {"a frame up to 8 times louder raises it by 1 %", 0.0f, frame_of(0.015625f), 0.00609624991f},
        {"a louder frame is speech and leaves it", 0.0f, frame_of(0.0625f), 0.006f},
        {"a frame that is not a number leaves it", 0.0f, frame_of(kNaN), 0.006f},
        {"frames in order", 0.0f, join({frame_of(0.00390625f), frame_of(0.015625f)}), 0.00402343739f},
        {"a partial frame waits", 0.0f, Samples(319, 0.00390625f), 0.006f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VoiceState state;
        put(state, row.samples);
        state.noise_floor->set(row.floor);
        ASSERT_TRUE(get_voice_next_segment(state, 0, false).ok);
        EXPECT_EQ(state.noise_floor->get(), row.after);
        EXPECT_EQ(state.noise_floor_offset->get(), row.samples.size());
    }
}

TEST(SpeechSegmentation, EachFrameIsFoldedIntoTheFloorOnceWhenItIsComplete) {
    VoiceState state;
    // The second frame is only partly there at the first call.
    const Samples all = join({frame_of(0.00390625f), frame_of(0.015625f), quiet(320)});
    put(state, Samples(all.begin(), all.begin() + 500));
    get_voice_next_segment(state, 0, false);
    EXPECT_EQ(state.noise_floor->get(), 0.00390625f);
    EXPECT_EQ(state.noise_floor_offset->get(), 500u);

    put(state, all);
    get_voice_next_segment(state, 0, false);
    EXPECT_EQ(state.noise_floor->get(), 0.00402343739f);
    EXPECT_EQ(state.noise_floor_offset->get(), 960u);
    get_voice_next_segment(state, 0, false);
    EXPECT_EQ(state.noise_floor->get(), 0.00402343739f);
}

TEST(SpeechSegmentation, NearSilenceAtTheStartLeavesTheFloorLowSoSteadyNoiseIsCutAsSpeech) {
    // Kept as the rules have it: 200 ms of near silence, then room noise at about 0.008.
    VoiceState state;
    Samples s(3200, 0.00001f);
    for (std::size_t i = 0; i < 200000; ++i) s.push_back(i % 2 ? -0.008f : 0.008f);
    put(state, s);
    const auto answer = get_voice_next_segment(state, 0, false).value;
    EXPECT_EQ(state.noise_floor->get(), 0.0005f);
    EXPECT_EQ(answer["is_speech"], true);
    EXPECT_EQ(segment_start(answer), 0u);
    EXPECT_EQ(answer["end_offset"], 160000);

    // The same noise without the quiet start is tracked, and nothing is cut.
    VoiceState tracked;
    put(tracked, Samples(s.begin() + 3200, s.end()));
    EXPECT_EQ(get_voice_next_segment(tracked, 0, false).value["is_speech"], false);
}

TEST(SpeechSegmentation, SpokenAudioThroughThePickerMatchesTheReferenceModel) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pivra-segments.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    // espeak-ng's speech with a second of silence each side, as 48 kHz stereo floats.
    const auto bytes = testing_audio::speech(folder, "floating-point", 32, 48000, 2, 1);
    const auto raw = folder / "fixture.raw";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    Samples audio(bytes.size() / sizeof(float));
    std::memcpy(audio.data(), bytes.data(), audio.size() * sizeof(float));
    ASSERT_GT(audio.size(), 96000u * 2);

    // The web flow's polls: every 4,000 samples, each from the last answer's end; then a flush.
    constexpr std::size_t kFramesPerBuffer = 480;
    constexpr std::size_t kPollStep = 4000;
    VoiceState state;
    AudioSink sink = testing::sink_for(state, 48000, 2);
    std::vector<std::pair<std::size_t, common::Json>> answers;  // sample count, answer
    std::uint64_t offset = 0;
    std::size_t next_poll = kPollStep;
    const auto count = [&] { return state.samples->with([](const SampleBuffer& s) { return s.size(); }); };
    const auto ask = [&](bool flush) {
        auto outcome = get_voice_next_segment(state, offset, flush);
        ASSERT_TRUE(outcome.ok);
        if (outcome.value["ready"] == true) offset = outcome.value["end_offset"].get<std::uint64_t>();
        answers.emplace_back(count(), std::move(outcome.value));
    };
    for (std::size_t at = 0; at < audio.size(); at += kFramesPerBuffer * 2) {
        const std::size_t n = std::min(kFramesPerBuffer * 2, audio.size() - at);
        append_audio_f32(sink, std::span<const float>(audio.data() + at, n));
        if (count() >= next_poll) {
            ask(false);
            next_poll += kPollStep;
        }
    }
    ask(true);

    const auto model = testing_audio::run_program({"python3", PIVRA_SEGMENT_MODEL, raw.string(), "48000", "2",
                                                   std::to_string(kFramesPerBuffer), std::to_string(kPollStep)});
    std::filesystem::remove_all(folder);
    ASSERT_EQ(model.status, 0);
    const auto expected = common::Json::parse(model.output);
    EXPECT_EQ(count(), expected["count"].get<std::size_t>());
    EXPECT_EQ(state.noise_floor->get(), expected["floor"].get<float>());
    ASSERT_EQ(answers.size(), expected["answers"].size());
    int segments = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto& [length, got] = answers[i];
        const auto& want = expected["answers"][i];
        SCOPED_TRACE("call " + std::to_string(i) + " at " + std::to_string(length));
        EXPECT_EQ(length, want["length"].get<std::size_t>());
        EXPECT_EQ(got["ready"], want["ready"]);
        EXPECT_EQ(got["is_speech"], want["is_speech"]);
        EXPECT_EQ(got["end_offset"], want["end_offset"]);
        if (want["is_speech"] == true) {
            ++segments;
            EXPECT_EQ(segment_start(got), want["start"].get<std::size_t>());
            EXPECT_EQ(got["rms"].get<float>(), want["rms"].get<float>());
        }
    }
    EXPECT_GE(segments, 1);
}

}  // namespace
}  // namespace pivra::voice
