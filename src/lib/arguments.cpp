#include "lib/arguments.hpp"

#include <array>

namespace pivra {

using Json = common::ArgsJson;  // the page's arguments

namespace {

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
    : ArgumentReader(command, payload), host_(host) {}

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

Outcome Arguments::not_available_yet() const { return failure(std::string(command()) + " is not available yet"); }

}  // namespace pivra
