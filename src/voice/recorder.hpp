#pragma once
// Starting a recording: the start command resets the voice state and starts one recorder thread,
// which picks the microphone, opens it (three attempts, then once the default microphone for a
// named one), reports the start outcome once, and keeps the stream until the recording is
// stopped, cancelled or superseded.
//
// A recorder may outlive its start command (a microphone slower than the start's wait) and even
// its recording. So that a late one never spoils a newer recording, the start command, its
// recorder and its streams write `recording` and `last_error` only while `recording_id` still
// holds their recording's number, under the `recording_id` lock: that lock is the one taken
// first wherever two voice locks meet here, and no code takes them the other way round. The
// start's one-shot answer holds its own lock while it answers, so it comes before all of them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "platform/microphones.hpp"
#include "shell/ipc.hpp"
#include "voice/microphone_input.hpp"
#include "voice/voice_state.hpp"

namespace pivra::voice {

inline constexpr std::chrono::seconds kStartWait{5};
inline constexpr std::chrono::milliseconds kAttemptPause{400};
inline constexpr std::chrono::milliseconds kKeepAlivePeriod{50};
inline constexpr int kOpenAttempts = 3;
inline constexpr std::string_view kRecorderThreadName = "voice-recorder";
inline constexpr std::string_view kDefaultDeviceName = "default";

// What a recorder needs of the machine. Shared, because a recorder may outlive its command.
struct RecorderServices {
    std::shared_ptr<platform::Microphones> microphones;
    std::shared_ptr<const common::Clock> clock;  // the recorder's pauses
    LogLine log;                                 // one "[voice] " line at a time
    // Runs body on a new detached thread with that name; throws when no thread can be made.
    std::function<void(std::string_view name, std::function<void()> body)> start_thread;
};

// The start's outcome as the waiting command receives it.
class StartChannel;

// A start that waits for its recorder's outcome.
class PendingStart {
public:
    explicit PendingStart(std::shared_ptr<StartChannel> channel) : channel_(std::move(channel)) {}
    // The start's wait ran out: unless the outcome came first, the start answers that the
    // microphone did not respond in time.
    void time_out();

private:
    std::shared_ptr<StartChannel> channel_;
};

// Starts a recording with the named microphone (none, or "default": the default one). answer is
// called exactly once, from whichever thread settles the start: at once when a recording runs
// already (null) or no thread could be made; otherwise with the recorder's outcome, when the
// recorder ended without one, or at time_out(), whichever comes first. Null when answered at once.
std::shared_ptr<PendingStart> start_voice_recording(const VoiceState& state, const RecorderServices& services,
                                                    std::optional<std::string> device_name,
                                                    std::function<void(shell::Outcome)> answer);

}  // namespace pivra::voice
