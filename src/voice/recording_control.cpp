#include "voice/recording_control.hpp"

#include <variant>

#include "voice/level.hpp"
#include "voice/wav.hpp"

namespace pivra::voice {

namespace {

shell::Outcome answer_wav(WavBase64 wav, common::Json rest) {
    if (auto* error = std::get_if<WavError>(&wav)) return shell::failure(std::move(error->text));
    common::Json answer = common::Json::array({std::move(std::get<std::string>(wav))});
    for (auto& value : rest) answer.push_back(std::move(value));
    return shell::success(std::move(answer));
}

}  // namespace

void begin_stop(const VoiceState& state) { state.recording->set(false); }

shell::Outcome finish_stop(const VoiceState& state) {
    // The blocks change hands under the lock; measuring and encoding them happen outside it, so
    // the audio callback never waits on a long recording's encoding.
    const SampleBuffer taken = state.samples->take();
    if (taken.empty()) return shell::success(common::Json::array({"", 0}));
    const float level = rms(taken, 0, taken.size());
    return answer_wav(encode_wav_base64(taken, 0, taken.size()), common::Json::array({level_json(level)}));
}

void begin_cancel(const VoiceState& state) {
    state.recording_id->with([](std::uint64_t& id) { ++id; });
    state.recording->set(false);
}

shell::Outcome finish_cancel(const VoiceState& state) {
    state.samples->with([](SampleBuffer& samples) { samples.clear(); });
    state.noise_floor->set(0.0f);
    state.noise_floor_offset->set(0);
    return shell::success();
}

shell::Outcome pause_voice_recording(const VoiceState& state) {
    state.paused->set(true);
    return shell::success();
}

shell::Outcome resume_voice_recording(const VoiceState& state) {
    state.paused->set(false);
    return shell::success();
}

shell::Outcome get_voice_recording_health(const VoiceState& state) {
    const bool recording = state.recording->get();
    const std::size_t count = state.samples->with([](const SampleBuffer& samples) { return samples.size(); });
    const auto last_error = state.last_error->get();
    common::Json health = common::Json::object();
    health["is_recording"] = recording;
    health["sample_count"] = static_cast<std::uint64_t>(count);
    health["last_error"] = last_error ? common::Json(*last_error) : common::Json(nullptr);
    return shell::success(std::move(health));
}

shell::Outcome get_voice_snapshot_since(const VoiceState& state, std::uint64_t offset) {
    return state.samples->with([&](const SampleBuffer& samples) {
        const std::uint64_t count = samples.size();
        if (offset >= count) return shell::success(common::Json::array({"", count, 0}));
        const auto from = static_cast<std::size_t>(offset);
        const float level = rms(samples, from, samples.size());
        return answer_wav(encode_wav_base64(samples, from, samples.size()),
                          common::Json::array({count, level_json(level)}));
    });
}

shell::Outcome get_audio_devices(platform::Microphones& microphones) {
    auto listed = microphones.input_devices();
    if (auto* error = std::get_if<platform::AudioError>(&listed)) return shell::failure(error->text);
    common::Json names = common::Json::array();
    for (auto& device : std::get<std::vector<std::unique_ptr<platform::InputDevice>>>(listed))
        if (auto name = device->name()) names.push_back(std::move(*name));
    return shell::success(std::move(names));
}

}  // namespace pivra::voice
