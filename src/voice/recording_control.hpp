#pragma once
// Steering and watching a recording: stop (the whole recording as one WAV), cancel, pause,
// resume, health, a snapshot of the newest samples, and the list of microphones.
//
// Stop and cancel come in two halves: the first ends the recording at once, the second runs after
// their wait, which lets the recorder let the microphone go and the last buffered audio arrive.

#include <chrono>
#include <cstdint>

#include "platform/microphones.hpp"
#include "shell/ipc.hpp"
#include "voice/voice_state.hpp"

namespace pivra::voice {

inline constexpr std::chrono::milliseconds kStopWait{120};
inline constexpr std::chrono::milliseconds kCancelWait{150};

void begin_stop(const VoiceState& state);
// [WAV in Base64, level of the whole recording], ["", 0] when it holds nothing; or the WAV
// writer's error text.
shell::Outcome finish_stop(const VoiceState& state);

void begin_cancel(const VoiceState& state);
shell::Outcome finish_cancel(const VoiceState& state);

shell::Outcome pause_voice_recording(const VoiceState& state);
shell::Outcome resume_voice_recording(const VoiceState& state);

// {is_recording, sample_count, last_error}
shell::Outcome get_voice_recording_health(const VoiceState& state);

// [WAV of the samples from offset on, sample count, their level]; or the WAV writer's error text.
shell::Outcome get_voice_snapshot_since(const VoiceState& state, std::uint64_t offset);

// The names of the input devices, or the audio system's error text.
shell::Outcome get_audio_devices(platform::Microphones& microphones);

}  // namespace pivra::voice
