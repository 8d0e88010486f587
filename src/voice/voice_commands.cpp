#include "voice/voice_commands.hpp"

namespace voice {

using pivra::Arguments;
using pivra::Command;
using pivra::Runs;

// Commands whose bodies are not built yet read their arguments all the same, so the page already
// gets the real argument failures from them.
const Command kVoiceCommands[] = {
    {"get_audio_devices", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"get_voice_snapshot_since", Runs::sync,
     [](Arguments& a) {
         a.voice_state();
         a.unsigned64("offset");
         return a.not_available_yet();
     }},
    {"get_voice_recording_health", Runs::sync,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"get_voice_next_segment", Runs::sync,
     [](Arguments& a) {
         a.voice_state();
         a.unsigned64("offset");
         a.boolean("flush");
         return a.not_available_yet();
     }},
    {"start_voice_recording", Runs::async,
     [](Arguments& a) {
         a.app();
         a.voice_state();
         a.optional_text("deviceName");
         return a.not_available_yet();
     }},
    {"stop_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"pause_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"resume_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"cancel_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
};

std::span<const Command> voice_commands() { return kVoiceCommands; }

}  // namespace voice
