#pragma once
// Voice dictation: the audio devices, recording and its segments.

#include <span>

#include "lib/command.hpp"

namespace voice {

std::span<const pivra::Command> voice_commands();

}  // namespace voice
