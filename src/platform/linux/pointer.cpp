// The pointer through XQueryPointer: position, buttons and modifiers in one round trip. Waiting
// for Alt uses the keyboard extension's state notices, so no request is sent while it waits.

#include "platform/pointer.hpp"

#include <poll.h>

#include <X11/XKBlib.h>

#include <X11/keysym.h>
#include <cerrno>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

class X11Pointer final : public Pointer {
public:
    std::optional<PointerState> read() override {
        Display* display = x11::this_thread_display();
        if (!display) return std::nullopt;
        if (display != display_) {
            display_ = display;
            alt_mask_ = alt_modifier_mask(display);
        }
        Window root = None, child = None;
        int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
        unsigned mask = 0;
        // False: the pointer is on another screen of this display, where our coordinates mean
        // nothing.
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y,
                           &mask))
            return std::nullopt;
        return PointerState{root_x, root_y, (mask & Button1Mask) != 0, (mask & alt_mask_) != 0};
    }

    void wait_until_alt_held() override {
        Display* display = x11::this_thread_display();
        if (!display) return;
        if (display != display_) {
            display_ = display;
            alt_mask_ = alt_modifier_mask(display);
        }
        if (!modifiers_watched_) {
            int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
            if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) return;
            xkb_event_ = event_base;
            // From now on the server reports every change of the modifiers to this connection.
            XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask, XkbModifierStateMask);
            modifiers_watched_ = true;
        }
        // The state as it is now; later changes arrive as events.
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return;
        unsigned modifiers = state.mods;
        for (;;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == xkb_event_) {
                    const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
                    if (xkb->any.xkb_type == XkbStateNotify) modifiers = xkb->state.mods;
                }
            }
            if (modifiers & alt_mask_) return;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, -1) < 0 && errno != EINTR) return;
        }
    }

private:
    // The modifier bit that the Alt keys set in this keyboard mapping (Mod1 on most).
    static unsigned alt_modifier_mask(Display* display) {
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map) return Mod1Mask;
        const KeyCode alt_left = XKeysymToKeycode(display, XK_Alt_L);
        const KeyCode alt_right = XKeysymToKeycode(display, XK_Alt_R);
        unsigned mask = 0;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (code != 0 && (code == alt_left || code == alt_right)) mask |= 1u << modifier;
            }
        }
        XFreeModifiermap(map);
        return mask ? mask : Mod1Mask;
    }

    Display* display_ = nullptr;
    unsigned alt_mask_ = Mod1Mask;
    bool modifiers_watched_ = false;
    int xkb_event_ = -1;
};

}  // namespace

Pointer& pointer_for_this_thread() {
    thread_local X11Pointer pointer;
    return pointer;
}

}  // namespace platform
