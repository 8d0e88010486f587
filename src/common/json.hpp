#pragma once
// JSON as it crosses the native boundary: key order kept as written in answers, and text that the
// system hands us (window titles, paths) may be invalid UTF-8, so serialising never throws.

#include <nlohmann/json.hpp>
#include <string>

namespace common {

using Json = nlohmann::ordered_json;

// JSON as the page sends it, for reading only. Key order means nothing in arguments, and a plain
// object takes each key in logarithmic time where the ordered one searches all its keys: a message
// of many keys parses in near-linear time.
using ArgsJson = nlohmann::json;

// Compact text; invalid UTF-8 becomes U+FFFD and non-finite numbers become null.
std::string dump_json(const Json& value);
// The same text, appended to out.
void append_json(std::string& out, const Json& value);

}  // namespace common
