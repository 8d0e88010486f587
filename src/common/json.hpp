#pragma once
// JSON as it crosses the native boundary: key order kept as written, and text that the system
// hands us (window titles, paths) may be invalid UTF-8, so serialising never throws.

#include <nlohmann/json.hpp>
#include <string>

namespace common {

using Json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 becomes U+FFFD and non-finite numbers become null.
inline std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace common
