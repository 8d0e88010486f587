// The pointer through XQueryPointer: position, buttons and modifiers in one round trip. Waiting
// for Alt uses the keyboard extension's state notices, and waiting for motion the input
// extension's raw motion and button events (XInput2, which delivers them to the root window
// whatever grabs other programs hold): no request is sent while either waits, and a pointer at
// rest wakes nobody. A warp (another program setting the pointer's place) is no device's motion
// and raises no raw event: a watcher hears of it at the next button or at the end of its wait.

#include "platform/pointer.hpp"

#include <poll.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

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

    bool wait_for_motion(std::chrono::nanoseconds limit, Doorbell& bell) override {
        Display* display = x11::this_thread_display();
        if (!display || bell.handle() < 0 || !watch_motion(display)) {
            bell.answer();
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        XFlush(display);
        // Events that another facility of this thread left queued are its own to read; only those
        // that arrive from now on end the wait.
        bool button = false;
        bool moved = take_motion(display, button);
        const int others = XQLength(display);
        while (!moved && XQLength(display) == others) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero()) break;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            std::array<pollfd, 2> watched{{{ConnectionNumber(display), POLLIN, 0}, {bell.handle(), POLLIN, 0}}};
            const int ready = poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(ms, 60'000)));
            if (ready < 0 && errno != EINTR) break;
            if (watched[1].revents != 0) break;
            if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            if (watched[0].revents & POLLIN) XEventsQueued(display, QueuedAfterReading);
            moved = take_motion(display, button);
        }
        bell.answer();
        return button;
    }

private:
    // From now on the server reports every raw motion and button change to this connection; false
    // where it cannot (no input extension of version 2.1, which delivers them through grabs).
    bool watch_motion(Display* display) {
        if (display != motion_display_) {
            motion_display_ = display;
            int event = 0, error = 0, major = 2, minor = 1;
            motion_watched_ = XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error) &&
                              XIQueryVersion(display, &major, &minor) == Success &&
                              (major > 2 || (major == 2 && minor >= 1));
            if (motion_watched_) {
                std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
                for (int type : {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease}) XISetMask(bits.data(), type);
                XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
                XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
                // Selected before anything moves that the wait should hear of.
                XSync(display, False);
            }
        }
        return motion_watched_;
    }

    // Removes the raw events from the queue; true when there was one. Notes a change of one of
    // the three main buttons (the wheel's steps are buttons too, and count as motion).
    bool take_motion(Display* display, bool& button) const {
        bool any = false;
        XEvent event;
        while (XCheckTypedEvent(display, GenericEvent, &event)) {
            any = true;
            if (!XGetEventData(display, &event.xcookie)) continue;
            if (event.xcookie.extension == xi_opcode_ &&
                (event.xcookie.evtype == XI_RawButtonPress || event.xcookie.evtype == XI_RawButtonRelease)) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                if (raw->detail >= 1 && raw->detail <= 3) button = true;
            }
            XFreeEventData(display, &event.xcookie);
        }
        return any;
    }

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
    Display* motion_display_ = nullptr;
    bool motion_watched_ = false;
    int xi_opcode_ = -1;
};

}  // namespace

Pointer& pointer_for_this_thread() {
    thread_local X11Pointer pointer;
    return pointer;
}

}  // namespace platform
