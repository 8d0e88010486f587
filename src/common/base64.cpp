#include "common/base64.hpp"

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

void base64_append(std::span<const unsigned char> bytes, std::string& text) {
    // The library writes a terminating NUL, counted in its length; the string already owns one.
    const std::size_t with_nul = sodium_base64_encoded_len(bytes.size(), kVariant);
    const std::size_t start = text.size();
    text.resize(start + with_nul - 1);
    sodium_bin2base64(text.data() + start, with_nul, bytes.data(), bytes.size(), kVariant);
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          kVariant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}  // namespace common
