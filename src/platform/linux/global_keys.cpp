// Global shortcuts on X11: passive key grabs on the root window, over a connection of our own
// that a thread of our own reads.
//
// The grab requests go out through XCB as checked requests, so that a refused grab (BadAccess:
// another client holds the combination) comes back to the caller instead of reaching the
// process-wide Xlib error handler, which ignores every error.

#include "platform/global_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.hpp"

namespace platform {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

KeySym keysym_for(std::string_view key) {
    if (key.size() == 1 && key[0] > 0x20 && key[0] < 0x7f) {
        // Latin-1 key symbols are the characters' own codes; letters are named lower case.
        return static_cast<KeySym>(std::tolower(static_cast<unsigned char>(key[0])));
    }
    static const std::map<std::string, KeySym, std::less<>> named = {
        {"space", XK_space},         {"enter", XK_Return},   {"return", XK_Return},
        {"escape", XK_Escape},       {"esc", XK_Escape},     {"tab", XK_Tab},
        {"backspace", XK_BackSpace}, {"delete", XK_Delete},  {"insert", XK_Insert},
        {"home", XK_Home},           {"end", XK_End},        {"pageup", XK_Prior},
        {"pagedown", XK_Next},       {"up", XK_Up},          {"down", XK_Down},
        {"left", XK_Left},           {"right", XK_Right},    {"arrowup", XK_Up},
        {"arrowdown", XK_Down},      {"arrowleft", XK_Left}, {"arrowright", XK_Right},
        {"plus", XK_plus},           {"minus", XK_minus},    {"printscreen", XK_Print},
    };
    const std::string name = lower(key);
    if (auto it = named.find(name); it != named.end()) return it->second;
    if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 35) return XK_F1 + static_cast<KeySym>(n - 1);
    }
    return NoSymbol;
}

class X11GlobalKeys final : public GlobalKeys {
public:
    X11GlobalKeys(Display* display, Handler handler)
        : display_(display), connection_(XGetXCBConnection(display)), handler_(std::move(handler)) {
        root_ = DefaultRootWindow(display_);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        find_modifier_masks();
        // Auto-repeat then sends repeated presses only, not a release before each of them, so
        // a held key gives one Pressed and one Released.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display_, True, &supported);
        thread_ = std::thread([this] { read_events(); });
    }

    ~X11GlobalKeys() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake();
        thread_.join();
        XCloseDisplay(display_);
        ::close(wake_);
    }

    common::Failure grab(std::uint64_t id, const KeyCombination& combination) override {
        const KeySym keysym = keysym_for(combination.key);
        if (keysym == NoSymbol) return "the key \"" + combination.key + "\" cannot be used in a global shortcut";

        std::optional<std::string> failure;
        {
            std::lock_guard lock(mutex_);
            const KeyCode keycode = XKeysymToKeycode(display_, keysym);
            if (keycode == 0) return "the key \"" + combination.key + "\" is not on this keyboard";
            const unsigned modifiers = modifier_mask(combination.modifiers);
            ungrab_locked(id);

            std::vector<std::pair<unsigned, xcb_void_cookie_t>> requests;
            for (unsigned variant : lock_variants())
                requests.emplace_back(variant, xcb_grab_key_checked(connection_, 1, root_, modifiers | variant, keycode,
                                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            std::vector<unsigned> granted;
            for (auto& [variant, cookie] : requests) {
                if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                    if (!failure)
                        failure =
                            error->error_code == XCB_ACCESS
                                ? std::string("the shortcut is already taken by another application")
                                : "the shortcut cannot be grabbed (X error " + std::to_string(error->error_code) + ")";
                    std::free(error);
                } else {
                    granted.push_back(variant);
                }
            }
            if (failure) {
                // All or nothing: a half-grabbed shortcut would work only in some lock states.
                for (unsigned variant : granted) xcb_ungrab_key(connection_, keycode, root_, modifiers | variant);
                xcb_flush(connection_);
            } else {
                grabs_[id] = {keycode, modifiers};
            }
        }
        // Checking the requests may have queued events that the reader has not seen yet.
        wake();
        return failure;
    }

    void release(std::uint64_t id) override {
        {
            std::lock_guard lock(mutex_);
            ungrab_locked(id);
        }
        wake();
    }

private:
    struct Grab {
        KeyCode keycode;
        unsigned modifiers;
    };

    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

    std::vector<unsigned> lock_variants() const {
        if (num_lock_ == 0) return {0, LockMask};
        return {0, LockMask, num_lock_, num_lock_ | LockMask};
    }

    unsigned modifier_mask(unsigned modifiers) const {
        unsigned mask = 0;
        if (modifiers & kShift) mask |= ShiftMask;
        if (modifiers & kControl) mask |= ControlMask;
        if (modifiers & kAlt) mask |= alt_;
        if (modifiers & kSuper) mask |= super_;
        return mask;
    }

    void ungrab_locked(std::uint64_t id) {
        auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        for (unsigned variant : lock_variants())
            xcb_ungrab_key(connection_, it->second.keycode, root_, it->second.modifiers | variant);
        xcb_flush(connection_);
        std::erase_if(held_, [id](const auto& entry) { return entry.second == id; });
        grabs_.erase(it);
    }

    // Which modifier bits Num Lock, Alt and Super sit on in this keyboard map.
    void find_modifier_masks() {
        XModifierKeymap* map = XGetModifierMapping(display_);
        if (!map) return;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + k];
                if (keycode == 0) continue;
                const KeySym sym = XkbKeycodeToKeysym(display_, keycode, 0, 0);
                const unsigned bit = 1u << modifier;
                if (sym == XK_Num_Lock) num_lock_ = bit;
                if ((sym == XK_Alt_L || sym == XK_Alt_R) && modifier > 2) alt_ = bit;
                if ((sym == XK_Super_L || sym == XK_Super_R) && modifier > 2) super_ = bit;
            }
        }
        XFreeModifiermap(map);
    }

    void read_events() {
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
        std::vector<std::pair<std::uint64_t, KeyTransition>> transitions;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
                while (XPending(display_) > 0) {
                    XEvent event;
                    XNextEvent(display_, &event);
                    take(event, transitions);
                }
            }
            for (auto& [id, transition] : transitions) {
                try {
                    handler_(id, transition);
                } catch (const std::exception& e) {
                    common::log_line(std::string("global shortcut handler failed: ") + e.what());
                }
            }
            transitions.clear();
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
            }
        }
    }

    void take(XEvent& event, std::vector<std::pair<std::uint64_t, KeyTransition>>& transitions) {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (event.type != KeyPress && event.type != KeyRelease) return;
        const auto keycode = static_cast<KeyCode>(event.xkey.keycode);
        if (event.type == KeyRelease) {
            // The release belongs to the press, whatever modifiers were let go of first.
            if (auto it = held_.find(keycode); it != held_.end()) {
                transitions.emplace_back(it->second, KeyTransition::Released);
                held_.erase(it);
            }
            return;
        }
        if (held_.contains(keycode)) return;  // auto-repeat
        const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
        const unsigned state = event.xkey.state & relevant & ~(LockMask | num_lock_);
        for (auto& [id, grab] : grabs_) {
            if (grab.keycode == keycode && grab.modifiers == state) {
                held_[keycode] = id;
                transitions.emplace_back(id, KeyTransition::Pressed);
                return;
            }
        }
    }

    Display* display_;
    xcb_connection_t* connection_;
    Handler handler_;
    Window root_ = 0;
    int wake_ = -1;
    unsigned num_lock_ = 0;
    unsigned alt_ = Mod1Mask;
    unsigned super_ = Mod4Mask;

    std::mutex mutex_;  // guards the display and everything below
    bool stop_ = false;
    std::map<std::uint64_t, Grab> grabs_;
    std::map<KeyCode, std::uint64_t> held_;  // keys pressed as a grabbed combination, not yet let go
    std::thread thread_;
};

}  // namespace

std::unique_ptr<GlobalKeys> connect_global_keys(GlobalKeys::Handler handler, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "global shortcuts need an X display";
        return nullptr;
    }
    return std::make_unique<X11GlobalKeys>(display, std::move(handler));
}

}  // namespace platform
