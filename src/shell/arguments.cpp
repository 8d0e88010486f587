#include "shell/arguments.hpp"

#include <cstdint>
#include <limits>

namespace shell {

namespace {

// How a JSON value is named in a failure text.
std::string describe(const ArgsJson& value) {
    switch (value.type()) {
        case ArgsJson::value_t::null:
            return "null";
        case ArgsJson::value_t::boolean:
            return "a boolean";
        case ArgsJson::value_t::string:
            return "a string";
        case ArgsJson::value_t::array:
            return "an array";
        case ArgsJson::value_t::object:
            return "an object";
        case ArgsJson::value_t::number_integer:
        case ArgsJson::value_t::number_unsigned:
            return "the integer " + value.dump();
        case ArgsJson::value_t::number_float:
            return "the number " + common::dump_json(value);
        default:
            return "binary data";
    }
}

// A JSON integer that fits in 64 unsigned bits; fractions and negative numbers are refused, even
// 1.0, because the page sends whole numbers where it means them.
std::optional<std::uint64_t> as_unsigned(const ArgsJson& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::string ArgumentReader::expected(std::string_view what, const ArgsJson& found) {
    return "expected " + std::string(what) + ", found " + describe(found);
}

ArgumentReader::ArgumentReader(std::string_view command, const Payload& payload) : command_(command) {
    if (const ArgsJson* json = std::get_if<ArgsJson>(&payload)) {
        if (json->is_object()) object_ = json;
    } else {
        bytes_ = true;
    }
}

void ArgumentReader::fail(std::string_view key, const std::string& reason) const {
    throw ArgumentError(invalid_args_text(key, command_, reason));
}

const ArgsJson* ArgumentReader::find(std::string_view key, bool required) const {
    if (bytes_)
        fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    if (object_) {
        auto it = object_->find(key);
        if (it != object_->end()) return &*it;
    }
    if (required) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return nullptr;
}

std::string ArgumentReader::text(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    if (!value.is_string()) fail(key, expected("a string", value));
    return value.get<std::string>();
}

std::optional<std::string> ArgumentReader::optional_text(std::string_view key) {
    const ArgsJson* value = find(key, false);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) fail(key, expected("a string or null", *value));
    return value->get<std::string>();
}

bool ArgumentReader::boolean(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    if (!value.is_boolean()) fail(key, expected("a boolean", value));
    return value.get<bool>();
}

double ArgumentReader::number(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    if (!value.is_number()) fail(key, expected("a number", value));
    return value.get<double>();
}

std::optional<double> ArgumentReader::optional_number(std::string_view key) {
    const ArgsJson* value = find(key, false);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_number()) fail(key, expected("a number or null", *value));
    return value->get<double>();
}

std::uint64_t ArgumentReader::unsigned64(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    auto n = as_unsigned(value);
    if (!n) fail(key, expected("an unsigned 64-bit integer", value));
    return *n;
}

std::uint32_t ArgumentReader::process_id(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    auto n = as_unsigned(value);
    if (!n || *n > std::numeric_limits<std::uint32_t>::max())
        fail(key, expected("a process id from 0 to 4294967295", value));
    return static_cast<std::uint32_t>(*n);
}

std::uint64_t ArgumentReader::window_handle(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    auto n = as_unsigned(value);
    if (!n) fail(key, expected("a window handle (a non-negative integer)", value));
    return *n;
}

std::vector<std::string> ArgumentReader::texts(std::string_view key) {
    const ArgsJson& value = *find(key, true);
    if (!value.is_array()) fail(key, expected("a list of strings", value));
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const ArgsJson& item : value) {
        if (!item.is_string()) fail(key, expected("a string at index " + std::to_string(result.size()), item));
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::optional<bool> ArgumentReader::optional_boolean(std::string_view key) {
    const ArgsJson* value = find(key, false);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_boolean()) fail(key, expected("a boolean or null", *value));
    return value->get<bool>();
}

std::optional<std::int32_t> ArgumentReader::optional_int32(std::string_view key) {
    const ArgsJson* value = find(key, false);
    if (!value || value->is_null()) return std::nullopt;
    const bool fits = (value->is_number_integer() && value->get<std::int64_t>() >= INT32_MIN &&
                       value->get<std::int64_t>() <= INT32_MAX) ||
                      (value->is_number_unsigned() && value->get<std::uint64_t>() <= INT32_MAX);
    if (!fits) fail(key, expected("an integer from -2147483648 to 2147483647 or null", *value));
    return static_cast<std::int32_t>(value->get<std::int64_t>());
}

const ArgsJson* ArgumentReader::optional_object(std::string_view key) {
    const ArgsJson* value = find(key, false);
    if (!value || value->is_null()) return nullptr;
    if (!value->is_object()) fail(key, expected("an object or null", *value));
    return value;
}

const ArgsJson* ArgumentReader::optional_value(std::string_view key) { return find(key, false); }

}  // namespace shell
