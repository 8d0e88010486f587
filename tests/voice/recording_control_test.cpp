#include "voice/recording_control.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "common/base64.hpp"
#include "fakes/fake_microphones.hpp"
#include "voice/level.hpp"
#include "voice/wav.hpp"

namespace pivra::voice {
namespace {

void fill(const VoiceState& state, const std::vector<float>& values) {
    state.samples->with([&](SampleBuffer& s) {
        for (float v : values) s.push_back(v);
    });
}

std::size_t count(const VoiceState& state) {
    return state.samples->with([](const SampleBuffer& s) { return s.size(); });
}

std::string dump(const shell::Outcome& o) { return (o.ok ? "" : "error: ") + common::dump_json(o.value); }

TEST(Wav, OneSampleIsTheSeventyTwoByteFile) {
    const auto wav = encode_wav_base64(std::vector<float>{0.0f});
    EXPECT_EQ(std::get<std::string>(wav),
              "UklGRkAAAABXQVZFZm10ICgAAAD+/wEAgD4AAAD6AAAEACAAFgAgAAEAAAADAAAAAAAQAIAAAKoAOJtxZGF0YQQAAAAAAAAA");
}

TEST(Wav, AnEncodingThatSpansBlocksAndPiecesEqualsTheWholeFileEncodedAtOnce) {
    SampleBuffer buffer;
    std::vector<float> plain;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (std::size_t i = 0; i < 3 * SampleBuffer::kBlockSize + 5; ++i) {
        plain.push_back(any(random));
        buffer.push_back(plain.back());
    }
    const auto whole = std::get<std::string>(encode_wav_base64(buffer, 0, buffer.size()));
    EXPECT_EQ(whole, std::get<std::string>(encode_wav_base64(plain)));
    const auto bytes = common::base64_decode(whole);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 68 + 4 * plain.size());
    EXPECT_EQ(std::memcmp(bytes->data() + 68, plain.data(), 4 * plain.size()), 0);

    const std::size_t from = SampleBuffer::kBlockSize - 3;
    const auto part = std::get<std::string>(encode_wav_base64(buffer, from, buffer.size()));
    EXPECT_EQ(part, std::get<std::string>(encode_wav_base64(std::span<const float>(plain).subspan(from))));
}

// Writes a 1 s recording and reads it back with sox (same bits) and libsndfile (its format). sox
// works in 32-bit integers inside, so the tone is on a grid of 2^-23 that it carries exactly.
TEST(Wav, OtherProgramsReadTheFile) {
    std::vector<float> second(16000);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = std::round(0.5f * std::sin(static_cast<float>(i) * 0.0785f) * 8388608.0f) / 8388608.0f;
    const auto bytes = common::base64_decode(std::get<std::string>(encode_wav_base64(second)));
    ASSERT_TRUE(bytes);
    const auto dir = std::filesystem::temp_directory_path() / ("pivra-wav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "second.wav", raw = dir / "second.raw";
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());

    const std::string sox = "sox -V1 '" + wav.string() + "' -t raw -e floating-point -b 32 '" + raw.string() + "'";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> decoded(second.size() + 1);
    in.read(reinterpret_cast<char*>(decoded.data()), static_cast<std::streamsize>(decoded.size() * 4));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(second.size() * 4));
    decoded.resize(second.size());
    EXPECT_EQ(std::memcmp(decoded.data(), second.data(), second.size() * 4), 0);

    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 16000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 16000);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    sf_close(file);
    std::filesystem::remove_all(dir);
}

TEST(Level, IsTheFloatsShortestDecimalOrNull) {
    EXPECT_EQ(common::dump_json(level_json(0.1f)), "0.1");
    EXPECT_EQ(common::dump_json(level_json(0.116248f)), "0.116248");
    EXPECT_EQ(common::dump_json(level_json(std::numeric_limits<float>::quiet_NaN())), "null");
    EXPECT_EQ(common::dump_json(level_json(std::numeric_limits<float>::infinity())), "null");
    EXPECT_EQ(rms(std::vector<float>{0.5f, -0.5f}), 0.5f);
    EXPECT_EQ(rms(std::vector<float>{}), 0.0f);
    EXPECT_TRUE(std::isnan(rms(std::vector<float>{std::numeric_limits<float>::quiet_NaN()})));
}

TEST(RecordingControl, CommandsChangeTheStateAsTheirTableSays) {
    VoiceState state;
    auto reset = [&] {
        state.recording->set(true);
        state.paused->set(false);
        state.samples->with([](SampleBuffer& s) { s.clear(); });
        fill(state, {0.5f});
        state.recording_id->set(3);
        state.noise_floor->set(0.01f);
        state.noise_floor_offset->set(1);
        state.last_error->set("e");
    };
    struct Seen {
        bool recording, paused;
        std::size_t count;
        std::uint64_t id;
        float floor;
        std::uint64_t offset;
        std::optional<std::string> last_error;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [&] {
        return Seen{state.recording->get(),    state.paused->get(),      count(state),
                    state.recording_id->get(), state.noise_floor->get(), state.noise_floor_offset->get(),
                    state.last_error->get()};
    };

    reset();
    begin_stop(state);
    EXPECT_EQ(seen(), (Seen{false, false, 1, 3, 0.01f, 1, "e"}));
    EXPECT_TRUE(finish_stop(state).ok);
    EXPECT_EQ(seen(), (Seen{false, false, 0, 3, 0.01f, 1, "e"}));

    reset();
    begin_cancel(state);
    EXPECT_EQ(seen(), (Seen{false, false, 1, 4, 0.01f, 1, "e"}));
    EXPECT_EQ(dump(finish_cancel(state)), "null");
    EXPECT_EQ(seen(), (Seen{false, false, 0, 4, 0.0f, 0, "e"}));

    reset();
    EXPECT_EQ(dump(pause_voice_recording(state)), "null");
    EXPECT_EQ(seen(), (Seen{true, true, 1, 3, 0.01f, 1, "e"}));
    EXPECT_EQ(dump(resume_voice_recording(state)), "null");
    EXPECT_EQ(seen(), (Seen{true, false, 1, 3, 0.01f, 1, "e"}));
}

TEST(RecordingControl, StopAnswersTheWholeRecordingOnceThenNothing) {
    VoiceState state;
    fill(state, {0.0f});
    EXPECT_EQ(dump(finish_stop(state)),
              "[\"UklGRkAAAABXQVZFZm10ICgAAAD+/wEAgD4AAAD6AAAEACAAFgAgAAEAAAADAAAAAAAQAIAAAKoAOJtxZGF0YQQAAAAAAAAA\","
              "0.0]");
    EXPECT_EQ(dump(finish_stop(state)), "[\"\",0]");

    // Audio that arrives while paused is dropped, but what came before stays for the stop.
    fill(state, {0.5f, -0.5f});
    pause_voice_recording(state);
    begin_stop(state);
    const auto stopped = finish_stop(state);
    ASSERT_TRUE(stopped.ok);
    EXPECT_EQ(stopped.value[1], 0.5);
    EXPECT_EQ(common::base64_decode(stopped.value[0].get<std::string>())->size(), 68u + 8u);
}

TEST(RecordingControl, HealthAndSnapshot) {
    VoiceState state;
    EXPECT_EQ(dump(get_voice_recording_health(state)), R"({"is_recording":false,"sample_count":0,"last_error":null})");
    state.recording->set(true);
    state.last_error->set("Audio stream error: Entity killed");
    fill(state, std::vector<float>(16000, 0.1f));
    EXPECT_EQ(dump(get_voice_recording_health(state)),
              R"({"is_recording":true,"sample_count":16000,"last_error":"Audio stream error: Entity killed"})");

    EXPECT_EQ(dump(get_voice_snapshot_since(state, 16000)), "[\"\",16000,0]");
    EXPECT_EQ(dump(get_voice_snapshot_since(state, UINT64_MAX)), "[\"\",16000,0]");
    const auto all = get_voice_snapshot_since(state, 0);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(common::base64_decode(all.value[0].get<std::string>())->size(), 68u + 64000u);
    EXPECT_EQ(all.value[1], 16000);
    EXPECT_EQ(all.value[2], level_json(rms(std::vector<float>(16000, 0.1f))));
    const auto tail = get_voice_snapshot_since(state, 15999);
    EXPECT_EQ(common::base64_decode(tail.value[0].get<std::string>())->size(), 72u);
    EXPECT_EQ(count(state), 16000u);  // a snapshot takes nothing away
}

TEST(RecordingControl, DeviceListIsTheReadableNamesInOrder) {
    fakes::FakeMicrophones microphones;
    EXPECT_EQ(dump(get_audio_devices(microphones)), "[]");
    microphones.add("USB Mic");
    microphones.add(std::nullopt);
    microphones.add("Headset");
    EXPECT_EQ(dump(get_audio_devices(microphones)), R"(["USB Mic","Headset"])");
    microphones.enumeration_error = "Connection refused";
    EXPECT_EQ(dump(get_audio_devices(microphones)), R"(error: "Connection refused")");
}

}  // namespace
}  // namespace pivra::voice
