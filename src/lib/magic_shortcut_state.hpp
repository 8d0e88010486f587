#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/locked.hpp"

namespace pivra {

// The capture combination as virtual-key codes: every code but the last is held, the last is the
// trigger. Only lists of two or more codes are ever stored.
struct MagicShortcutState {
    std::vector<std::uint16_t> keys{0x02, 0x01};  // right button held, left button as trigger
};

// Managed as one shared, locked value, so the capture watcher can keep its own handle.
using SharedMagicShortcutState = std::shared_ptr<common::Locked<MagicShortcutState>>;

inline SharedMagicShortcutState make_magic_shortcut_state() {
    return std::make_shared<common::Locked<MagicShortcutState>>();
}

}  // namespace pivra
