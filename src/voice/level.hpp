#pragma once
// Voice levels: the root mean square of a run of samples, in single precision.

#include <cstddef>
#include <span>

#include "common/json.hpp"
#include "voice/sample_buffer.hpp"

namespace pivra::voice {

// √(s / n), s the sum of the squares added in order from zero, all in float; 0 for no samples.
float rms(std::span<const float> samples);
float rms(const SampleBuffer& samples, std::size_t from, std::size_t to);

// The level as JSON: the float's shortest decimal (0.1f is written 0.1, not 0.10000000149011612),
// null when it is not finite.
common::Json level_json(float level);

}  // namespace pivra::voice
