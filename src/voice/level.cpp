#include "voice/level.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pivra::voice {

namespace {

// The sums stay in float and in order: this file is built with -ffp-contract=off, so s += x * x
// is never fused into one rounding, which would change the level's bits.
float add_squares(float sum, std::span<const float> samples) {
    for (float x : samples) sum += x * x;
    return sum;
}

float root_mean(float sum, std::size_t count) { return count == 0 ? 0.0f : std::sqrt(sum / static_cast<float>(count)); }

}  // namespace

float rms(std::span<const float> samples) { return root_mean(add_squares(0.0f, samples), samples.size()); }

float rms(const SampleBuffer& samples, std::size_t from, std::size_t to) {
    float sum = 0.0f;
    samples.for_each_run(from, to, [&](std::span<const float> run) { sum = add_squares(sum, run); });
    return root_mean(sum, to > from ? to - from : 0);
}

common::Json level_json(float level) {
    if (!std::isfinite(level)) return nullptr;
    // The double nearest to the float's shortest decimal prints as that decimal again.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, level).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

}  // namespace pivra::voice
