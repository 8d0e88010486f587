// Keys, buttons, synthetic input and the clipboard's change counter on X11.
//
// Virtual-key codes are mapped to X keysyms in one table and from there to every keycode of the
// current keyboard mapping that carries one of them; the mapping is read again whenever the server
// announces a new one. Buttons come from the input extension (XInput2), since the side buttons 8
// and 9 are not in the core pointer's mask.
//
// Waiting costs nothing: the thread sleeps on the connection until a raw key or button event comes,
// which XInput2 delivers to the root window whatever grabs other programs hold.
//
// Synthetic input goes through XTest. A character that no key gives at the first two levels of the
// first group is typed on a spare keycode (one with no symbol at all) remapped to it; several such
// characters share one remapping, and the spare keys are cleared again afterwards. Clients read the
// new mapping when the server notifies them, so each remapping is given a moment before its keys
// are pressed, and before the next one replaces it.
//
// The server keeps one state per key for all keyboards together: a press of a key it counts down
// is dropped, and any release lets it go, whichever keyboard the key is held on. So a synthetic
// Control press while the user holds Control changes nothing, and when the user lets go before the
// synthetic C, the C lands as a letter; a synthetic release leaves the server counting a key up
// that the user still holds. Hence a send first lets go of every modifier the server counts down,
// puts the modifiers its own events press into effect as XKB locks (no key of the user's can undo
// a lock), and at the end presses again what the keyboards themselves (every keyboard but the
// synthetic ones) still hold.

#include "platform/keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <poll.h>
#include <xcb/res.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

// A remapped spare key is pressed only after clients had this long to read the new mapping.
constexpr auto kRemapSettle = std::chrono::milliseconds(30);

// The keysyms of each virtual key. Letters and digits are their ASCII code; the keysym of a
// lower-case letter is its ASCII code as well.
std::vector<KeySym> keysyms_of(VirtualKey key) {
    if (key >= 'A' && key <= 'Z') return {static_cast<KeySym>(key - 'A' + 'a')};
    if (key >= '0' && key <= '9') return {static_cast<KeySym>(key)};
    switch (key) {
        case vk::kBackspace:
            return {XK_BackSpace};
        case vk::kTab:
            return {XK_Tab};
        case vk::kEnter:
            return {XK_Return, XK_KP_Enter};
        case vk::kShift:
            return {XK_Shift_L, XK_Shift_R};
        case vk::kControl:
            return {XK_Control_L, XK_Control_R};
        case vk::kAlt:
            return {XK_Alt_L, XK_Alt_R, XK_ISO_Level3_Shift};
        case vk::kEscape:
            return {XK_Escape};
        case vk::kSpace:
            return {XK_space};
        case vk::kLeft:
            return {XK_Left};
        case vk::kUp:
            return {XK_Up};
        case vk::kRight:
            return {XK_Right};
        case vk::kDown:
            return {XK_Down};
        case vk::kLeftWindows:
            return {XK_Super_L};
        case vk::kRightWindows:
            return {XK_Super_R};
        case vk::kLeftAlt:
            return {XK_Alt_L};
        case vk::kRightAlt:
            return {XK_Alt_R, XK_ISO_Level3_Shift};
        default:
            return {};
    }
}

// The X button of a mouse virtual key; 0 when the code is no button.
int button_of(VirtualKey key) {
    switch (key) {
        case vk::kLeftButton:
            return 1;
        case vk::kRightButton:
            return 3;
        case vk::kMiddleButton:
            return 2;
        case vk::kSideButton1:
            return 8;
        case vk::kSideButton2:
            return 9;
        default:
            return 0;
    }
}

struct Place {
    KeyCode code = 0;
    int level = 0;  // 0 plain, 1 with Shift
};

// A key's bit in the server's key bitmaps (XQueryKeymap, XQueryDeviceState).
using KeyBits = std::array<unsigned char, 32>;

bool bit(const KeyBits& keys, KeyCode code) { return (keys[code / 8] >> (code % 8)) & 1; }

KeyBits server_keys(Display* display) {
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    KeyBits keys{};
    std::memcpy(keys.data(), keymap, keys.size());
    return keys;
}

bool is_lock_keysym(KeySym sym) {
    return sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Num_Lock || sym == XK_Scroll_Lock;
}

struct Keyboards;
std::optional<Keyboards> find_keyboards(Display* display);
std::optional<KeyBits> device_keys(Display* display, XDevice* device);

// This thread's view of the keyboard: the mapping tables and the events that keep them current.
class XInput {
public:
    Display* display() {
        Display* display = x11::this_thread_display();
        if (display && display != display_) attach(display);
        return display;
    }

    // Reads what the server has reported so far; true when a key or button changed meanwhile.
    bool drain() {
        bool input = false;
        if (!display_) return false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                mapping_stale_ = true;
            } else if (fixes_ && event.type == fixes_event_ + XFixesSelectionNotify) {
                const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&event);
                if (notify->selection == clipboard_) ++clipboard_changes_;
            } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_) {
                input = true;
            } else if (event.type == xkb_event_) {
                mapping_stale_ = true;
            }
        }
        return input;
    }

    const std::vector<KeyCode>& keycodes(VirtualKey key) {
        refresh();
        static const std::vector<KeyCode> none;
        auto it = keycodes_.find(key);
        return it == keycodes_.end() ? none : it->second;
    }

    std::optional<Place> place_of(char32_t character) {
        refresh();
        auto it = characters_.find(character);
        if (it == characters_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<KeyCode> spare_keycodes() {
        refresh();
        return spares_;
    }

    // The keys that hold a modifier while down, with the modifier bits each sets. Lock keys (Caps
    // Lock, Num Lock) are not among them: they toggle a state rather than hold one.
    const std::unordered_map<KeyCode, unsigned>& modifier_keys() {
        refresh();
        return modifiers_;
    }

    // Modifier keys and lock keys together.
    bool is_modifier_or_lock(KeyCode code) {
        refresh();
        return modifiers_.contains(code) || locks_.contains(code);
    }

    // The keys the synthetic keyboard counts down; nothing when it cannot be asked. The device is
    // found once and kept open.
    std::optional<KeyBits> synthetic_keyboard_keys();

    bool xi() const { return xi_; }
    int xi_opcode() const { return xi_opcode_; }
    bool xtest() const { return xtest_; }
    std::uint64_t clipboard_changes() const { return clipboard_changes_; }
    bool fixes() const { return fixes_; }
    void mark_mapping_stale() { mapping_stale_ = true; }

private:
    void attach(Display* display) {
        display_ = display;
        const Window root = DefaultRootWindow(display);
        int event = 0, error = 0, major = 2, minor = 0;
        xi_ = XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error) &&
              XIQueryVersion(display, &major, &minor) == Success;
        if (xi_) {
            std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
            for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease})
                XISetMask(bits.data(), type);
            XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
            XISelectEvents(display, root, &mask, 1);
        }
        int opcode = 0;
        xtest_ = XTestQueryExtension(display, &event, &error, &major, &minor);
        fixes_ = XFixesQueryExtension(display, &fixes_event_, &error);
        clipboard_ = XInternAtom(display, "CLIPBOARD", False);
        if (fixes_) XFixesSelectSelectionInput(display, root, clipboard_, XFixesSetSelectionOwnerNotifyMask);
        int xkb_error = 0;
        major = XkbMajorVersion, minor = XkbMinorVersion;
        if (XkbQueryExtension(display, &opcode, &xkb_event_, &xkb_error, &major, &minor))
            XkbSelectEventDetails(display, XkbUseCoreKbd, XkbNewKeyboardNotify, XkbAllNewKeyboardEventsMask,
                                  XkbAllNewKeyboardEventsMask);
        else
            xkb_event_ = -1;
        XSync(display, False);
        mapping_stale_ = true;
    }

    void refresh() {
        if (!mapping_stale_ || !display_) return;
        mapping_stale_ = false;
        keycodes_.clear();
        characters_.clear();
        spares_.clear();
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(display_, &min, &max);
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
        if (!map) return;
        std::map<KeySym, std::vector<KeyCode>> by_keysym;
        for (int code = min; code <= max; ++code) {
            const KeySym* syms = map + (code - min) * per;
            bool any = false;
            for (int i = 0; i < per; ++i) {
                if (syms[i] == NoSymbol) continue;
                any = true;
                by_keysym[syms[i]].push_back(static_cast<KeyCode>(code));
            }
            if (!any) spares_.push_back(static_cast<KeyCode>(code));
            // Characters at the two levels of the first group; the first key that gives one wins.
            for (int level = 0; level < 2 && level < per; ++level) {
                KeySym sym = syms[level];
                // A key that lists one symbol gives its upper-case form with Shift.
                if (level == 1 && sym == NoSymbol && per > 0) {
                    KeySym lower = 0, upper = 0;
                    XConvertCase(syms[0], &lower, &upper);
                    sym = upper != lower ? upper : NoSymbol;
                }
                if (sym == NoSymbol) continue;
                const std::uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
                if (character == 0) continue;
                characters_.try_emplace(character, Place{static_cast<KeyCode>(code), level});
            }
        }
        XFree(map);
        modifiers_.clear();
        locks_.clear();
        if (XModifierKeymap* modifiers = XGetModifierMapping(display_)) {
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int k = 0; k < modifiers->max_keypermod; ++k) {
                    const KeyCode code = modifiers->modifiermap[modifier * modifiers->max_keypermod + k];
                    if (code == 0) continue;
                    if (modifier == LockMapIndex || is_lock_keysym(XkbKeycodeToKeysym(display_, code, 0, 0)))
                        locks_.insert(code);
                    else
                        modifiers_[code] |= 1u << modifier;
                }
            }
            XFreeModifiermap(modifiers);
        }
        for (VirtualKey key = 1; key < 0x100; ++key) {
            std::vector<KeyCode> codes;
            for (KeySym sym : keysyms_of(key)) {
                auto it = by_keysym.find(sym);
                if (it != by_keysym.end()) codes.insert(codes.end(), it->second.begin(), it->second.end());
            }
            if (!codes.empty()) keycodes_[key] = std::move(codes);
        }
    }

    Display* display_ = nullptr;
    bool xi_ = false;
    int xi_opcode_ = -1;
    bool xtest_ = false;
    bool fixes_ = false;
    int fixes_event_ = 0;
    int xkb_event_ = -1;
    Atom clipboard_ = None;
    std::uint64_t clipboard_changes_ = 0;
    bool mapping_stale_ = true;
    std::unordered_map<VirtualKey, std::vector<KeyCode>> keycodes_;
    std::unordered_map<char32_t, Place> characters_;
    std::vector<KeyCode> spares_;
    std::unordered_map<KeyCode, unsigned> modifiers_;
    std::unordered_set<KeyCode> locks_;
    XDevice* synthetic_keyboard_ = nullptr;
    bool no_synthetic_keyboard_ = false;
};

XInput& this_thread_input() {
    thread_local XInput input;
    return input;
}

void let_go_of_stale_modifiers(Display* display, XInput& input);

class X11Keyboard final : public Keyboard {
public:
    // Each look also tidies the synthetic keyboard after the user let go of a modifier pressed
    // again for them: the look comes at once after any key the user lets go of.
    std::vector<bool> held(std::span<const VirtualKey> keys) override {
        std::vector<bool> result(keys.size(), false);
        XInput& input = this_thread_input();
        Display* display = input.display();
        if (!display) return result;
        input.drain();
        let_go_of_stale_modifiers(display, input);
        char keymap[32] = {};
        bool keymap_read = false;
        std::optional<std::vector<bool>> buttons;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (const int button = button_of(keys[i])) {
                if (!buttons) buttons = read_buttons(input, display);
                result[i] = button < static_cast<int>(buttons->size()) && (*buttons)[button];
                continue;
            }
            if (!keymap_read) {
                XQueryKeymap(display, keymap);
                keymap_read = true;
            }
            for (KeyCode code : input.keycodes(keys[i]))
                if (keymap[code / 8] & (1 << (code % 8))) result[i] = true;
        }
        return result;
    }

    bool other_keys_held() override {
        XInput& input = this_thread_input();
        Display* display = input.display();
        if (!display) return false;
        input.drain();
        const KeyBits keys = server_keys(display);
        for (int code = 8; code < 256; ++code)
            if (bit(keys, static_cast<KeyCode>(code)) && !input.is_modifier_or_lock(static_cast<KeyCode>(code)))
                return true;
        return false;
    }

    bool wait_for_input() override {
        XInput& input = this_thread_input();
        Display* display = input.display();
        if (!display || !input.xi()) return false;
        for (;;) {
            if (input.drain()) return true;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, -1) < 0 && errno != EINTR) return false;
            if (connection.revents & (POLLERR | POLLHUP)) return false;
        }
    }

private:
    static std::vector<bool> read_buttons(XInput& input, Display* display) {
        std::vector<bool> down(16, false);
        if (input.xi()) {
            int device = 0;
            if (!XIGetClientPointer(display, None, &device)) return down;
            Window root = None, child = None;
            double rx = 0, ry = 0, wx = 0, wy = 0;
            XIButtonState buttons{};
            XIModifierState modifiers{};
            XIGroupState group{};
            if (XIQueryPointer(display, device, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &buttons,
                               &modifiers, &group)) {
                for (int b = 1; b < 16 && b < buttons.mask_len * 8; ++b) down[b] = XIMaskIsSet(buttons.mask, b);
            }
            if (buttons.mask) XFree(buttons.mask);
            return down;
        }
        Window root = None, child = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        for (int b = 1; b <= 5; ++b) down[b] = (mask & (Button1Mask << (b - 1))) != 0;
        return down;
    }
};

// The slave keyboards of the keyboard that synthetic input goes to (the one paired with the
// client pointer): the synthetic one (XTest's, for whichever program sends through it) and the
// others, the keyboards themselves. Nothing when they cannot be told apart.
struct Keyboards {
    int synthetic = -1;
    std::vector<int> own;
};

std::optional<Keyboards> find_keyboards(Display* display) {
    const Atom synthetic = XInternAtom(display, "XTEST Device", True);
    int pointer = 0;
    if (synthetic == None || !XIGetClientPointer(display, None, &pointer)) return std::nullopt;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices) return std::nullopt;
    int master = -1;
    for (int i = 0; i < count; ++i)
        if (devices[i].deviceid == pointer) master = devices[i].attachment;
    Keyboards keyboards;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlaveKeyboard || devices[i].attachment != master) continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool is_synthetic = XIGetProperty(display, devices[i].deviceid, synthetic, 0, 1, False, AnyPropertyType,
                                                &type, &format, &items, &after, &data) == Success &&
                                  type != None;
        if (data) XFree(data);
        if (is_synthetic)
            keyboards.synthetic = devices[i].deviceid;
        else
            keyboards.own.push_back(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
    if (master < 0 || keyboards.synthetic < 0) return std::nullopt;
    return keyboards;
}

// The keys one device counts down.
std::optional<KeyBits> device_keys(Display* display, XDevice* device) {
    std::optional<KeyBits> keys;
    if (XDeviceState* state = XQueryDeviceState(display, device)) {
        const XInputClass* item = state->data;
        for (int c = 0; c < state->num_classes; ++c) {
            if (item->c_class == KeyClass) {
                const auto* held = reinterpret_cast<const XKeyState*>(item);
                keys.emplace();
                for (std::size_t b = 0; b < keys->size(); ++b) (*keys)[b] = static_cast<unsigned char>(held->keys[b]);
            }
            item = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(item) + item->length);
        }
        XFreeDeviceState(state);
    }
    return keys;
}

// The keys held on the keyboards themselves; nothing when one of them cannot be asked.
std::optional<KeyBits> keyboard_keys(Display* display) {
    const auto keyboards = find_keyboards(display);
    if (!keyboards) return std::nullopt;
    KeyBits held{};
    for (int id : keyboards->own) {
        XDevice* device = XOpenDevice(display, static_cast<XID>(id));
        if (!device) return std::nullopt;
        const auto keys = device_keys(display, device);
        XCloseDevice(display, device);
        if (!keys) return std::nullopt;
        for (std::size_t b = 0; b < held.size(); ++b) held[b] |= (*keys)[b];
    }
    return held;
}

std::optional<KeyBits> XInput::synthetic_keyboard_keys() {
    if (!display_ || no_synthetic_keyboard_) return std::nullopt;
    if (!synthetic_keyboard_) {
        const auto keyboards = find_keyboards(display_);
        if (keyboards) synthetic_keyboard_ = XOpenDevice(display_, static_cast<XID>(keyboards->synthetic));
        // A server without one has none later either: each look would only ask again.
        no_synthetic_keyboard_ = !synthetic_keyboard_;
        if (!synthetic_keyboard_) return std::nullopt;
    }
    auto keys = device_keys(display_, synthetic_keyboard_);
    if (!keys) {
        // Gone with its master, say: found again next time.
        XCloseDevice(display_, synthetic_keyboard_);
        synthetic_keyboard_ = nullptr;
    }
    return keys;
}

// A modifier pressed again for the user on the synthetic keyboard stays down there after the user
// lets go of it on their own keyboard (that release reaches only their keyboard and the server's
// count). Another press of it through the synthetic keyboard, by any program, would then be
// dropped: let go of every modifier the synthetic keyboard holds and the server counts up. The
// server ignores those releases; only the synthetic keyboard's count changes.
void let_go_of_stale_modifiers(Display* display, XInput& input) {
    const auto synthetic = input.synthetic_keyboard_keys();
    if (!synthetic) return;
    const KeyBits server = server_keys(display);
    bool sent = false;
    for (const auto& [code, mask] : input.modifier_keys()) {
        if (bit(*synthetic, code) && !bit(server, code)) {
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            sent = true;
        }
    }
    if (sent) XFlush(display);
}

// How often the modifiers are pressed again and compared before the server's state is left as it is:
// each round after the first undoes a key the user let go of just as it was pressed again.
constexpr int kRestoreRounds = 4;

class X11SyntheticKeys final : public SyntheticKeys {
public:
    bool send(std::span<const KeyEvent> events) override {
        XInput& input = this_thread_input();
        Display* display = input.display();
        if (!display || !input.xtest()) return false;
        input.drain();
        let_go_of_stale_modifiers(display, input);
        // The modifiers the user holds would change what the events type (Control+C with Shift
        // held is another key): let go of them all.
        const KeyBits down = server_keys(display);
        for (const auto& [code, mask] : input.modifier_keys())
            if (bit(down, code)) press(display, code, false);
        Locks locks;
        // Characters without a key of their own, given spare keys a batch at a time.
        std::size_t i = 0;
        while (i < events.size()) {
            const KeyEvent& event = events[i];
            if (event.key != 0) {
                // A release lets go of every key of the code (both Alt keys, say); a press uses one,
                // a modifier's press being its lock.
                const auto& codes = input.keycodes(event.key);
                if (event.release) {
                    for (KeyCode code : codes) {
                        press(display, code, false);
                        locks.unlock(display, modifier_of(input, code));
                    }
                } else if (!codes.empty()) {
                    if (const unsigned mask = modifier_of(input, codes.front()))
                        locks.lock(display, mask);
                    else
                        press(display, codes.front(), true);
                }
                ++i;
                continue;
            }
            if (auto place = input.place_of(event.character)) {
                type_at(display, locks, *place, event);
                ++i;
                continue;
            }
            i = type_on_spare_keys(display, input, events, i);
        }
        locks.unlock(display, ~0u);
        XSync(display, False);
        restore_modifiers(display, input);
        return true;
    }

private:
    // The modifier bits this send holds locked. Bits that were locked before it (a Caps Lock the
    // user set, say) are left as they are.
    class Locks {
    public:
        void lock(Display* display, unsigned mask) {
            if (!before_) {
                XkbStateRec state{};
                before_ = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.locked_mods : 0u;
            }
            const unsigned bits = mask & ~*before_ & ~ours_;
            if (bits == 0) return;
            XkbLockModifiers(display, XkbUseCoreKbd, bits, bits);
            ours_ |= bits;
        }
        void unlock(Display* display, unsigned mask) {
            const unsigned bits = mask & ours_;
            if (bits == 0) return;
            XkbLockModifiers(display, XkbUseCoreKbd, bits, 0);
            ours_ &= ~bits;
        }

    private:
        std::optional<unsigned> before_;
        unsigned ours_ = 0;
    };

    static void press(Display* display, KeyCode code, bool down) {
        XTestFakeKeyEvent(display, code, down, CurrentTime);
    }

    static unsigned modifier_of(XInput& input, KeyCode code) {
        const auto& modifiers = input.modifier_keys();
        auto it = modifiers.find(code);
        return it == modifiers.end() ? 0u : it->second;
    }

    // Presses again the modifiers the keyboards hold that the server counts up, until the two agree
    // on each of them; one let go just as it was pressed again is let go again. When the keyboards
    // cannot be asked, what the user holds stays let go: a modifier that needs pressing again is a
    // nuisance, one the server holds on its own turns every later key into a shortcut.
    static void restore_modifiers(Display* display, XInput& input) {
        std::unordered_set<KeyCode> pressed;
        for (int round = 0; round < kRestoreRounds; ++round) {
            const auto keyboards = keyboard_keys(display);
            if (!keyboards) return;
            const KeyBits server = server_keys(display);
            bool changed = false;
            for (const auto& [code, mask] : input.modifier_keys()) {
                const bool held = bit(*keyboards, code);
                const bool counted = bit(server, code);
                if (held && !counted) {
                    // The synthetic keyboard may still count the key down from an earlier round
                    // (the user let go since), and would drop the press.
                    press(display, code, false);
                    press(display, code, true);
                    pressed.insert(code);
                    changed = true;
                } else if (!held && counted && pressed.contains(code)) {
                    press(display, code, false);
                    changed = true;
                }
            }
            if (!changed) return;
            XSync(display, False);
        }
    }

    // A character at its level, Shift locked around it for the second level. Only a character's
    // press types; its release lets the key go.
    static void type_at(Display* display, Locks& locks, Place place, const KeyEvent& event) {
        if (!event.release) {
            if (place.level == 1) locks.lock(display, ShiftMask);
            press(display, place.code, true);
        } else {
            press(display, place.code, false);
            if (place.level == 1) locks.unlock(display, ShiftMask);
        }
    }

    // Types the run of unplaced characters that starts at `first` on spare keys and answers where
    // the run ended. Each character's press and release share its key.
    std::size_t type_on_spare_keys(Display* display, XInput& input, std::span<const KeyEvent> events,
                                   std::size_t first) {
        const std::vector<KeyCode> spares = input.spare_keycodes();
        std::size_t end = first;
        if (spares.empty()) {
            // Nowhere to put it: the character is left out.
            while (end < events.size() && events[end].key == 0 && !input.place_of(events[end].character)) ++end;
            return end;
        }
        std::unordered_map<char32_t, KeyCode> lent;
        std::vector<std::pair<KeyCode, KeySym>> mapping;
        while (end < events.size() && events[end].key == 0 && !input.place_of(events[end].character)) {
            const char32_t character = events[end].character;
            if (!lent.count(character)) {
                if (lent.size() == spares.size()) break;
                const KeyCode code = spares[lent.size()];
                lent[character] = code;
                mapping.emplace_back(code, static_cast<KeySym>(xkb_utf32_to_keysym(character)));
            }
            ++end;
        }
        for (auto& [code, sym] : mapping) {
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(display, code, 2, both, 1);
        }
        XSync(display, False);
        std::this_thread::sleep_for(kRemapSettle);
        for (std::size_t i = first; i < end; ++i) press(display, lent[events[i].character], !events[i].release);
        XSync(display, False);
        std::this_thread::sleep_for(kRemapSettle);
        for (auto& [code, sym] : mapping) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display, code, 2, none, 1);
        }
        XSync(display, False);
        input.mark_mapping_stale();
        return end;
    }
};

class X11ClipboardChanges final : public ClipboardChanges {
public:
    std::uint64_t sequence() override {
        XInput& input = this_thread_input();
        Display* display = input.display();
        if (!display) return 0;
        // Every notice the server sent before this point is in.
        XSync(display, False);
        input.drain();
        return input.clipboard_changes();
    }

    bool owns_primary_selection(std::uint64_t window, std::uint32_t pid) override {
        XInput& input = this_thread_input();
        Display* display = input.display();
        if (!display || window == 0) return false;
        const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
        if (owner == None) return false;
        // The server hands each connection its own range of ids: the owner's window and the
        // window in front come from one connection when their ids differ only within that range.
        xcb_connection_t* connection = XGetXCBConnection(display);
        const std::uint32_t range = xcb_get_setup(connection)->resource_id_mask;
        if (((owner ^ window) & ~static_cast<std::uint64_t>(range)) == 0) return true;
        return pid != 0 && owner_pid(connection, owner) == pid;
    }

private:
    // The process at the other end of the connection that made the window; the server knows it,
    // needing no property of the window. 0 when unknown.
    static std::uint32_t owner_pid(xcb_connection_t* connection, Window owner) {
        xcb_res_client_id_spec_t spec{static_cast<std::uint32_t>(owner), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        xcb_generic_error_t* error = nullptr;
        auto* reply =
            xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), &error);
        std::free(error);
        std::uint32_t pid = 0;
        if (reply) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    pid = *xcb_res_client_id_value_value(it.data);
                    break;
                }
            }
            std::free(reply);
        }
        return pid;
    }
};

}  // namespace

Keyboard& keyboard_for_this_thread() {
    thread_local X11Keyboard keyboard;
    return keyboard;
}

SyntheticKeys& synthetic_keys_for_this_thread() {
    thread_local X11SyntheticKeys keys;
    return keys;
}

ClipboardChanges& clipboard_changes_for_this_thread() {
    thread_local X11ClipboardChanges changes;
    return changes;
}

}  // namespace platform
