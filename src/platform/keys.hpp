#pragma once
// Keys and mouse buttons by virtual-key code (the program's key vocabulary): their physical state,
// synthetic key presses and typed text, and the clipboard's change counter.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

using VirtualKey = std::uint16_t;

namespace vk {
inline constexpr VirtualKey kLeftButton = 0x01;
inline constexpr VirtualKey kRightButton = 0x02;
inline constexpr VirtualKey kMiddleButton = 0x04;
inline constexpr VirtualKey kSideButton1 = 0x05;
inline constexpr VirtualKey kSideButton2 = 0x06;
inline constexpr VirtualKey kBackspace = 0x08;
inline constexpr VirtualKey kTab = 0x09;
inline constexpr VirtualKey kEnter = 0x0D;
inline constexpr VirtualKey kShift = 0x10;
inline constexpr VirtualKey kControl = 0x11;
inline constexpr VirtualKey kAlt = 0x12;
inline constexpr VirtualKey kEscape = 0x1B;
inline constexpr VirtualKey kSpace = 0x20;
inline constexpr VirtualKey kLeft = 0x25;
inline constexpr VirtualKey kUp = 0x26;
inline constexpr VirtualKey kRight = 0x27;
inline constexpr VirtualKey kDown = 0x28;
inline constexpr VirtualKey kC = 0x43;
inline constexpr VirtualKey kLeftWindows = 0x5B;
inline constexpr VirtualKey kRightWindows = 0x5C;
inline constexpr VirtualKey kLeftAlt = 0xA4;
inline constexpr VirtualKey kRightAlt = 0xA5;
}  // namespace vk

// One synthetic event: a key by its code, or (code 0) one character of text.
struct KeyEvent {
    VirtualKey key = 0;
    char32_t character = 0;
    bool release = false;
    bool operator==(const KeyEvent&) const = default;
};

inline KeyEvent key_down(VirtualKey key) { return {key, 0, false}; }
inline KeyEvent key_up(VirtualKey key) { return {key, 0, true}; }

class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Whether each key or button is held now, in the order asked; all up when it cannot be read.
    virtual std::vector<bool> held(std::span<const VirtualKey> keys) = 0;

    // Sleeps until a key or button is pressed or released anywhere, whatever grabs other programs
    // hold. Answers false at once when that cannot be watched; the caller then polls.
    virtual bool wait_for_input() = 0;

    // Whether a key other than a modifier (Shift, Control, Alt, Super, AltGr and the lock keys) is
    // held now: a global shortcut's key, whose grab takes the keyboard from the window in front
    // until it is let go. False when it cannot be read.
    virtual bool other_keys_held() = 0;
};

class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;

    // Sends the events in order, as if typed on this computer's keyboard, with none of the
    // modifiers the user holds in effect: they are let go first, and afterwards the ones still held
    // on a keyboard are pressed again, so the desktop ends with the keyboard's own state whenever
    // the user let go meanwhile. A modifier the events press is in effect from its press to its
    // release whatever the user does with that key meanwhile, so their Control+C is never a bare C.
    // A character that no key of the current layout gives is typed on a spare key lent to it for
    // the moment. Answers false when nothing could be sent (no display, no input extension).
    virtual bool send(std::span<const KeyEvent> events) = 0;
};

// Counts the times the clipboard changed owner, as this thread has seen them since it first
// asked; only differences between two readings on one thread mean anything.
class ClipboardChanges {
public:
    virtual ~ClipboardChanges() = default;
    virtual std::uint64_t sequence() = 0;
    // Whether the primary selection (the text last selected anywhere) belongs to the program of
    // the window: made by its connection to the desktop, or by its process when `pid` is known.
    virtual bool owns_primary_selection(std::uint64_t window, std::uint32_t pid) = 0;
};

// This thread's own facilities over its own display connection.
Keyboard& keyboard_for_this_thread();
SyntheticKeys& synthetic_keys_for_this_thread();
ClipboardChanges& clipboard_changes_for_this_thread();

}  // namespace platform
