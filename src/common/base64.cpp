#include "common/base64.hpp"

#include <modp_b64.h>
#include <sodium.h>

namespace common {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}

std::string base64_encode(std::span<const unsigned char> bytes) {
    std::string text;
    base64_append(bytes, text);
    return text;
}

// Encoding uses table look-ups: a long recording's WAV is tens of megabytes, and the constant-time
// encoder, which keeps secrets from leaking through timing, is ten times slower on it. Nothing
// encoded here is a secret; decoding stays with the strict checker below.
void base64_append(std::span<const unsigned char> bytes, std::string& text) {
    const std::size_t start = text.size();
    // The library writes a terminating NUL after the text; the string's own terminator takes it.
    text.resize(start + modp_b64_encode_strlen(bytes.size()));
    modp_b64_encode(text.data() + start, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end, kVariant) !=
            0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}  // namespace common
