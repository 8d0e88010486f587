#pragma once
// The audio that crosses to the page: one whole WAV file (16,000 Hz, one channel, 32-bit float,
// the extensible format header) as standard Base64 text with padding and no prefix.

#include <cstddef>
#include <span>
#include <string>
#include <variant>

#include "voice/sample_buffer.hpp"

namespace pivra::voice {

struct WavError {
    std::string text;
};
using WavBase64 = std::variant<std::string, WavError>;

WavBase64 encode_wav_base64(std::span<const float> samples);
// The samples [from, to).
WavBase64 encode_wav_base64(const SampleBuffer& samples, std::size_t from, std::size_t to);

}  // namespace pivra::voice
