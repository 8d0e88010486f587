#pragma once
// Speech segmentation: the next stretch of speech in the running recording, cut while the user is
// still speaking so the page can transcribe it early. All positions count samples of the shared
// 16 kHz buffer.

#include <cstddef>
#include <cstdint>

#include "shell/ipc.hpp"
#include "voice/voice_state.hpp"

namespace pivra::voice {

inline constexpr std::size_t kFrameLength = 320;                // 20 ms, frames aligned to the recording's start
inline constexpr float kDefaultFloor = 0.006f;                 // also the least speech threshold
inline constexpr float kLowestFloor = 0.0005f;
inline constexpr float kTrackingCeiling = 8.0f;                // louder frames are taken for speech
inline constexpr float kFloorKeep = 0.99f;
inline constexpr float kFloorTake = 0.01f;
inline constexpr float kThresholdFactor = 3.0f;
inline constexpr std::size_t kPreRoll = 3200;                  // 200 ms before the first loud frame
inline constexpr std::size_t kClosingSilence = 8000;           // 500 ms after the last loud frame
inline constexpr std::size_t kTail = 2400;                     // 150 ms kept after the last loud frame
inline constexpr std::size_t kLongestSegment = 160000;         // 10 s
inline constexpr std::size_t kIdleStep = 19200;                // 1.2 s of new audio without speech

// {ready, is_speech, end_offset, rms, wav_b64} for the samples from offset on; or the WAV writer's
// error text. flush closes an utterance that is still open at the end of the recording.
//
// Holds the samples lock for the whole call and takes noise_floor, and inside it
// noise_floor_offset, while holding it: the one place where voice locks nest, always in this order,
// so the floor, its offset and the segment all refer to the same recording length.
shell::Outcome get_voice_next_segment(const VoiceState& state, std::uint64_t offset, bool flush);

}  // namespace pivra::voice
