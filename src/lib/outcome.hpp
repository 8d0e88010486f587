#pragma once

#include <string>

#include "common/json.hpp"

namespace pivra {

// What a command answers: its JSON result, or its error text.
struct Outcome {
    bool ok = true;
    common::Json value;
};

inline Outcome success(common::Json value = nullptr) { return {true, std::move(value)}; }
inline Outcome failure(std::string text) { return {false, common::Json(std::move(text))}; }

}  // namespace pivra
