#include "shell/assets.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes the byte XX; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

// Length of the well-formed UTF-8 sequence at the start of bytes, or, when there is none, the
// length of its longest valid prefix (at least 1), which is then replaced by one U+FFFD. That is
// the "maximal subpart" rule the Unicode standard and the web platform use.
std::pair<std::size_t, bool> utf8_sequence(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {1, true};

    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
        if (lead == 0xED) second_high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;   // no overlong forms
        if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return {i, false};
        const std::uint8_t low = i == 1 ? second_low : 0x80;
        const std::uint8_t high = i == 1 ? second_high : 0xBF;
        if (byte(i) < low || byte(i) > high) return {i, false};
    }
    return {length, true};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto [length, valid] = utf8_sequence(bytes);
        if (valid) {
            text.append(bytes.substr(0, length));
        } else {
            text.append(replacement_character);
        }
        bytes.remove_prefix(length);
    }
    return text;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// Scripts must be text/javascript, or the web view refuses to run them as modules.
constexpr std::array content_types{
    ContentType{".html", "text/html"},
    ContentType{".htm", "text/html"},
    ContentType{".js", "text/javascript"},
    ContentType{".mjs", "text/javascript"},
    ContentType{".cjs", "text/javascript"},
    ContentType{".css", "text/css"},
    ContentType{".json", "application/json"},
    ContentType{".map", "application/json"},
    ContentType{".webmanifest", "application/manifest+json"},
    ContentType{".txt", "text/plain"},
    ContentType{".md", "text/markdown"},
    ContentType{".csv", "text/csv"},
    ContentType{".xml", "application/xml"},
    ContentType{".png", "image/png"},
    ContentType{".jpg", "image/jpeg"},
    ContentType{".jpeg", "image/jpeg"},
    ContentType{".gif", "image/gif"},
    ContentType{".webp", "image/webp"},
    ContentType{".avif", "image/avif"},
    ContentType{".svg", "image/svg+xml"},
    ContentType{".ico", "image/x-icon"},
    ContentType{".bmp", "image/bmp"},
    ContentType{".woff2", "font/woff2"},
    ContentType{".woff", "font/woff"},
    ContentType{".ttf", "font/ttf"},
    ContentType{".otf", "font/otf"},
    ContentType{".wasm", "application/wasm"},
    ContentType{".mp3", "audio/mpeg"},
    ContentType{".wav", "audio/wav"},
    ContentType{".ogg", "audio/ogg"},
    ContentType{".mp4", "video/mp4"},
    ContentType{".webm", "video/webm"},
    ContentType{".pdf", "application/pdf"},
};

}  // namespace

std::string_view content_type_for(std::string_view key) {
    for (const ContentType& entry : content_types) {
        if (ends_with_ignoring_case(key, entry.extension)) return entry.type;
    }
    return "application/octet-stream";
}

std::optional<ResolvedAsset> resolve_asset(const AssetProvider& assets, std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = utf8_lossy(percent_decode(request_path));
    if (path.empty()) {
        path = "index.html";
    } else if (path.starts_with('/')) {
        path.erase(0, 1);
    }

    for (std::string key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
        std::optional<std::string> bytes = assets.get(key);
        if (!bytes) continue;
        ResolvedAsset asset;
        asset.content_type = std::string(content_type_for(key));
        asset.body = key.ends_with(".html") ? utf8_lossy(*bytes) : std::move(*bytes);
        asset.key = std::move(key);
        return asset;
    }
    return std::nullopt;
}

}  // namespace shell
