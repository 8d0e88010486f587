#pragma once
// A data callback's sink that feeds a voice state directly, as a stream of the given rate and
// channel count would.

#include <cstdint>

#include "voice/microphone_input.hpp"

namespace pivra::testing {

inline voice::AudioSink sink_for(const voice::VoiceState& state, std::uint32_t rate, std::uint64_t channels) {
    voice::AudioSink sink;
    sink.paused = state.paused;
    sink.recording_id = state.recording_id;
    sink.samples = state.samples;
    sink.own_recording_id = state.recording_id->get();
    sink.channels = channels;
    sink.step = static_cast<float>(rate) / voice::kOutputRate;
    return sink;
}

}  // namespace pivra::testing
