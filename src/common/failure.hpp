#pragma once
// What an operation that can fail gives back when it has nothing else to give: nothing on success,
// the error text on failure. Ignoring it is a compile warning, so no failure goes unseen.

#include <optional>
#include <string>

namespace common {

struct [[nodiscard]] Failure : std::optional<std::string> {
    using std::optional<std::string>::optional;
    Failure(std::optional<std::string> text) : std::optional<std::string>(std::move(text)) {}
};

}  // namespace common
