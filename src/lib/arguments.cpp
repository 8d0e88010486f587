#include "lib/arguments.hpp"

#include <array>
#include <limits>

namespace pivra {

using common::Json;

namespace {

// How a JSON value is named in a failure text.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "the integer " + value.dump();
        case Json::value_t::number_float: return "the number " + common::dump_json(value);
        default: return "binary data";
    }
}

std::string expected(std::string_view what, const Json& found) {
    return "expected " + std::string(what) + ", found " + describe(found);
}

// A JSON integer that fits in 64 unsigned bits; fractions and negative numbers are refused, even
// 1.0, because the page sends whole numbers where it means them.
std::optional<std::uint64_t> as_unsigned(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::optional<screen::Zone> as_zone(const Json& value) {
    std::array<double, 4> v{};
    if (value.is_object()) {
        static constexpr std::array<const char*, 4> keys{"x", "y", "width", "height"};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto it = value.find(keys[i]);
            if (it == value.end() || !it->is_number()) return std::nullopt;
            v[i] = it->get<double>();
        }
    } else if (value.is_array() && value.size() == 4) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (!value[i].is_number()) return std::nullopt;
            v[i] = value[i].get<double>();
        }
    } else {
        return std::nullopt;
    }
    return screen::Zone{v[0], v[1], v[2], v[3]};
}

std::optional<screen::InteractionMode> as_mode(const Json& value) {
    if (value.is_string()) return screen::interaction_mode_named(value.get_ref<const std::string&>());
    // The object form {"ghost": null} names a mode by its only key.
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
        return screen::interaction_mode_named(value.begin().key());
    return std::nullopt;
}

}  // namespace

Arguments::Arguments(std::string_view command, const shell::Payload& payload, Host& host)
    : command_(command), host_(host) {
    if (const Json* json = std::get_if<Json>(&payload)) {
        if (json->is_object()) object_ = json;
    } else {
        bytes_ = true;
    }
}

void Arguments::fail(std::string_view key, const std::string& reason) const {
    throw ArgumentError(shell::invalid_args_text(key, command_, reason));
}

const Json* Arguments::find(std::string_view key, bool required) const {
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

std::string Arguments::text(std::string_view key) {
    const Json& value = *find(key, true);
    if (!value.is_string()) fail(key, expected("a string", value));
    return value.get<std::string>();
}

std::optional<std::string> Arguments::optional_text(std::string_view key) {
    const Json* value = find(key, false);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) fail(key, expected("a string or null", *value));
    return value->get<std::string>();
}

bool Arguments::boolean(std::string_view key) {
    const Json& value = *find(key, true);
    if (!value.is_boolean()) fail(key, expected("a boolean", value));
    return value.get<bool>();
}

double Arguments::number(std::string_view key) {
    const Json& value = *find(key, true);
    if (!value.is_number()) fail(key, expected("a number", value));
    return value.get<double>();
}

std::optional<double> Arguments::optional_number(std::string_view key) {
    const Json* value = find(key, false);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_number()) fail(key, expected("a number or null", *value));
    return value->get<double>();
}

std::uint64_t Arguments::unsigned64(std::string_view key) {
    const Json& value = *find(key, true);
    auto n = as_unsigned(value);
    if (!n) fail(key, expected("an unsigned 64-bit integer", value));
    return *n;
}

std::uint32_t Arguments::process_id(std::string_view key) {
    const Json& value = *find(key, true);
    auto n = as_unsigned(value);
    if (!n || *n > std::numeric_limits<std::uint32_t>::max())
        fail(key, expected("a process id from 0 to 4294967295", value));
    return static_cast<std::uint32_t>(*n);
}

std::uint64_t Arguments::window_handle(std::string_view key) {
    const Json& value = *find(key, true);
    auto n = as_unsigned(value);
    if (!n) fail(key, expected("a window handle (a non-negative integer)", value));
    return *n;
}

std::vector<std::string> Arguments::texts(std::string_view key) {
    const Json& value = *find(key, true);
    if (!value.is_array()) fail(key, expected("a list of strings", value));
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const Json& item : value) {
        if (!item.is_string())
            fail(key, expected("a string at index " + std::to_string(result.size()), item));
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::vector<screen::Zone> Arguments::zones(std::string_view key) {
    const Json& value = *find(key, true);
    if (!value.is_array()) fail(key, expected("a list of zones", value));
    std::vector<screen::Zone> result;
    result.reserve(value.size());
    for (const Json& item : value) {
        auto zone = as_zone(item);
        if (!zone)
            fail(key, expected("a zone at index " + std::to_string(result.size()) +
                                   " (an object with numbers x, y, width and height, or an array of four numbers)",
                               item));
        result.push_back(*zone);
    }
    return result;
}

screen::InteractionMode Arguments::mode(std::string_view key) {
    const Json& value = *find(key, true);
    auto mode = as_mode(value);
    if (!mode) fail(key, expected("one of the modes \"ghost\", \"floating\" or \"dashboard\"", value));
    return *mode;
}

Outcome Arguments::not_available_yet() const { return failure(std::string(command_) + " is not available yet"); }

}  // namespace pivra
