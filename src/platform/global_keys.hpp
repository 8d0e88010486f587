#pragma once
// System-wide key combinations: pressing a grabbed combination reaches this program whichever
// application has the keyboard focus, and no other application sees it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/failure.hpp"

namespace platform {

enum KeyModifier : unsigned {
    kShift = 1,
    kControl = 2,
    kAlt = 4,
    kSuper = 8,
};

// A combination: modifier bits and one key, named as the page names keys ("H", "7", "Space",
// "F5", "Pageup", "Up"; letters in any case).
struct KeyCombination {
    unsigned modifiers = 0;
    std::string key;
};

enum class KeyTransition { Pressed, Released };

class GlobalKeys {
public:
    // Called on a thread of the implementation's own with the id the combination was grabbed
    // under. A held key gives one Pressed, however long it auto-repeats, and one Released.
    using Handler = std::function<void(std::uint64_t id, KeyTransition)>;

    virtual ~GlobalKeys() = default;

    // Grabs the combination under `id`, whatever state the lock keys (Caps Lock, Num Lock) are
    // in. Answers the reason when it cannot, for instance because another application holds the
    // combination; nothing stays grabbed then.
    virtual common::Failure grab(std::uint64_t id, const KeyCombination& combination) = 0;
    virtual void release(std::uint64_t id) = 0;
};

// Connects to the display of the session. Answers null, with the reason in `error`, when there
// is no display to connect to.
std::unique_ptr<GlobalKeys> connect_global_keys(GlobalKeys::Handler handler, std::string& error);

}  // namespace platform
