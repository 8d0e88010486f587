#include "common/json.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace common {

namespace {

// Text that JSON takes as it is: printable ASCII without quote or backslash. Long strings, such
// as a recording's Base64, are nearly always of this kind and are then copied instead of going
// through the library's character-by-character escaping. The loop has no early exit, so the
// compiler can check many bytes at a time.
bool needs_no_escaping(std::string_view text) {
    bool other = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        other |= (byte < 0x20) | (byte >= 0x80) | (byte == '"') | (byte == '\\');
    }
    return !other;
}

void append_string(std::string& out, const std::string& text) {
    if (needs_no_escaping(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Room for the text: strings take most of it, and the rest is small.
std::size_t size_hint(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>().size() + 2;
        case Json::value_t::object: {
            std::size_t size = 2;
            for (auto it = value.begin(); it != value.end(); ++it) size += it.key().size() + 4 + size_hint(it.value());
            return size;
        }
        case Json::value_t::array: {
            std::size_t size = 2;
            for (const Json& item : value) size += 1 + size_hint(item);
            return size;
        }
        default:
            return 24;
    }
}

void append_value(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!std::exchange(first, false)) out += ',';
                append_string(out, it.key());
                out += ':';
                append_value(out, it.value());
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& item : value) {
                if (!std::exchange(first, false)) out += ',';
                append_value(out, item);
            }
            out += ']';
            return;
        }
        default:
            out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
    }
}

}  // namespace

std::string dump_json(const Json& value) {
    std::string out;
    append_json(out, value);
    return out;
}

void append_json(std::string& out, const Json& value) {
    // Grown at least twofold, so that many small values appended one by one stay linear.
    const std::size_t needed = out.size() + size_hint(value);
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    append_value(out, value);
}

}  // namespace common
