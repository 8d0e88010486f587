#include "voice/voice_commands.hpp"

#include <cstdint>
#include <memory>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "platform/detached_thread.hpp"
#include "voice/recorder.hpp"
#include "voice/recording_control.hpp"
#include "voice/segmentation.hpp"

namespace voice {

using pivra::Arguments;
using pivra::Command;
using pivra::Host;
using pivra::Later;
using pivra::Outcome;
using pivra::Runs;

namespace {

using pivra::voice::RecorderServices;
using pivra::voice::VoiceState;

// The recorder's view of the machine: the host's microphones, real pauses, stderr, real threads.
RecorderServices recorder_services(pivra::Host& host) {
    static const auto clock = std::make_shared<common::SystemClock>();
    RecorderServices services;
    services.microphones = host.microphones();
    services.clock = clock;
    services.log = [](std::string_view line) { common::log_line(line); };
    services.start_thread = platform::start_detached_thread;
    return services;
}

}  // namespace

const Command kVoiceCommands[] = {
    {"get_audio_devices", Runs::sync,
     [](Arguments& a) { return pivra::voice::get_audio_devices(*a.app().microphones()); }},
    {"get_voice_snapshot_since", Runs::sync,
     [](Arguments& a) {
         const VoiceState& state = a.voice_state();
         const std::uint64_t offset = a.unsigned64("offset");
         return pivra::voice::get_voice_snapshot_since(state, offset);
     }},
    {"get_voice_recording_health", Runs::sync,
     [](Arguments& a) { return pivra::voice::get_voice_recording_health(a.voice_state()); }},
    {"get_voice_next_segment", Runs::sync,
     [](Arguments& a) {
         const VoiceState& state = a.voice_state();
         const std::uint64_t offset = a.unsigned64("offset");
         const bool flush = a.boolean("flush");
         return pivra::voice::get_voice_next_segment(state, offset, flush);
     }},
    // The waits below are the host's timers: no worker is held while they run.
    {"start_voice_recording", Runs::async,
     [](Arguments& a, Later later) {
         Host& app = a.app();
         const VoiceState& state = a.voice_state();
         auto device_name = a.optional_text("deviceName");
         auto pending = pivra::voice::start_voice_recording(state, recorder_services(app), std::move(device_name),
                                                            [later](const Outcome& outcome) { later.answer(outcome); });
         if (pending) app.after(pivra::voice::kStartWait, [pending](Host&) { pending->time_out(); });
     }},
    {"stop_voice_recording", Runs::async,
     [](Arguments& a, Later later) {
         Host& app = a.app();
         const VoiceState state = a.voice_state();
         pivra::voice::begin_stop(state);
         // The timer fires on the main thread; the encoding of a long recording goes to a worker.
         app.after(pivra::voice::kStopWait, [state, later](Host& main) {
             main.spawn([state, later](Host&) { later.answer(pivra::voice::finish_stop(state)); });
         });
     }},
    {"pause_voice_recording", Runs::async,
     [](Arguments& a) { return pivra::voice::pause_voice_recording(a.voice_state()); }},
    {"resume_voice_recording", Runs::async,
     [](Arguments& a) { return pivra::voice::resume_voice_recording(a.voice_state()); }},
    {"cancel_voice_recording", Runs::async,
     [](Arguments& a, Later later) {
         Host& app = a.app();
         const VoiceState state = a.voice_state();
         pivra::voice::begin_cancel(state);
         app.after(pivra::voice::kCancelWait,
                   [state, later](Host&) { later.answer(pivra::voice::finish_cancel(state)); });
     }},
};

std::span<const Command> voice_commands() { return kVoiceCommands; }

}  // namespace voice
