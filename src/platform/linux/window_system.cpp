// The desktop's windows on X11 (EWMH and ICCCM properties), their processes through /proc.
//
// Requests go out through XCB in batches and their replies are read afterwards, so reading all the
// facts of a window costs one round trip to the X server instead of a dozen. Errors come back as
// values with each reply (or as events, which are drained): a window that vanished, or a handle
// that never was one, only gives empty facts.
//
// The window in front is kept between looks and read again only when the X server reports a
// change that matters (another active window or client list, a new title or state, the window or
// its frame moved or resized), and at least once a second; an unchanged desktop then costs no round
// trip at all. A watcher sleeps on the connection until such a change arrives.

#include "platform/window_system.hpp"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "common/text.hpp"
#include "platform/linux/x_text.hpp"

namespace platform {

namespace {

constexpr std::size_t kMaxTitleUnits = 511;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kIconicState = 3;
constexpr auto kReconnectPause = std::chrono::seconds(5);
constexpr auto kForegroundRefresh = std::chrono::seconds(1);

enum Atom : std::size_t {
    kActiveWindow,
    kClientList,
    kClientListStacking,
    kCurrentDesktop,
    kSupportingWmCheck,
    kWmName,
    kUtf8String,
    kCompoundText,
    kWmPid,
    kWmDesktop,
    kWmWindowType,
    kWmState,
    kWmStateHidden,
    kWmStateSkipTaskbar,
    kIcccmWmState,
    kFrameExtents,
    kTypeNormal,
    kTypeDialog,
    kTypeDesktop,
    // The types below mark windows that are no application window of their own.
    kTypeDock,
    kTypeToolbar,
    kTypeMenu,
    kTypeUtility,
    kTypeSplash,
    kTypeDropdownMenu,
    kTypePopupMenu,
    kTypeTooltip,
    kTypeNotification,
    kTypeCombo,
    kTypeDnd,
    kAtomCount
};

constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CURRENT_DESKTOP",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "_NET_WM_PID",
    "_NET_WM_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "WM_STATE",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

std::string read_link(const char* path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class X11WindowSystem final : public WindowSystem {
public:
    ~X11WindowSystem() override { disconnect(); }

    std::vector<WindowFacts> client_windows() override;
    std::optional<WindowFacts> foreground_window() override;
    ProcessImage process_image(const WindowFacts& window) override;
    OwnProcess own_process() override;
    std::optional<WindowFacts> window(WindowHandle handle) override;
    ApplicationHints application_hints(WindowHandle handle) override;
    void wait_for_change(std::chrono::nanoseconds limit, Doorbell& bell) override;

private:
    // The replies of one window's facts, asked for together.
    struct FactsRequest {
        xcb_window_t window = 0;
        xcb_get_window_attributes_cookie_t attributes{};
        xcb_get_geometry_cookie_t geometry{};
        xcb_translate_coordinates_cookie_t origin{};
        xcb_get_property_cookie_t net_name{}, legacy_name{}, class_hint{}, transient_for{}, type{}, state{},
            icccm_state{}, extents{}, desktop{}, net_pid{};
        xcb_res_query_client_ids_cookie_t client_ids{};
        bool has_client_ids = false;
    };

    bool connected();
    void disconnect();

    xcb_get_property_cookie_t ask_property(xcb_window_t window, Atom atom, xcb_atom_t type, std::uint32_t longs);
    xcb_get_property_cookie_t ask_property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type, std::uint32_t longs);
    Reply<xcb_get_property_reply_t> property(xcb_get_property_cookie_t cookie);
    std::optional<std::uint32_t> first_cardinal(xcb_get_property_cookie_t cookie);
    std::string text_property(xcb_get_property_cookie_t cookie);
    xcb_atom_t existing_atom(const char* name);
    std::vector<std::uint32_t> cardinals(xcb_get_property_cookie_t cookie);

    FactsRequest ask_facts(xcb_window_t window);
    std::optional<std::uint32_t> client_pid(FactsRequest& request);
    // Nothing when the window does not exist (any more).
    std::optional<WindowFacts> read_facts(FactsRequest& request, std::optional<std::uint32_t> current_desktop);
    std::string read_title(FactsRequest& request);
    WindowRect read_rect(FactsRequest& request);

    WindowFacts desktop_facts(xcb_window_t wm_check);
    xcb_window_t top_level_of(xcb_window_t window);
    std::optional<WindowFacts> read_foreground();

    void watch_foreground(xcb_window_t window);
    void set_event_mask(xcb_window_t window, std::uint32_t mask);
    bool drain_events();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    bool client_ids_ = false;
    std::chrono::steady_clock::time_point last_attempt_{};
    bool attempted_ = false;

    // The window in front at the last look: its facts are asked for together with the question of
    // which window is in front, so an unchanged desktop costs one round trip.
    xcb_window_t last_foreground_ = 0;
    xcb_window_t wm_check_ = 0;
    std::uint32_t wm_pid_ = 0;

    // The active window whose changes the server reports to us, its frame, and its facts.
    bool root_watched_ = false;
    xcb_window_t watched_ = 0;
    xcb_window_t watched_frame_ = 0;
    std::optional<WindowFacts> foreground_;
    std::chrono::steady_clock::time_point foreground_read_{};
    // A change that a wait read off the connection, for the next look.
    bool pending_change_ = false;
};

bool X11WindowSystem::connected() {
    if (connection_ && !xcb_connection_has_error(connection_)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (attempted_ && now - last_attempt_ < kReconnectPause) return false;
    attempted_ = true;
    last_attempt_ = now;
    disconnect();

    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;

    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies;
    for (std::size_t i = 0; i < kAtomCount; ++i)
        cookies[i] =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (std::size_t i = 0; i < kAtomCount; ++i) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], &error));
        std::free(error);
        atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // Client ids (which process owns a window) came with version 1.2 of the extension.
    client_ids_ = false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
    if (extension && extension->present) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), &error));
        std::free(error);
        client_ids_ =
            version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    }
    return true;
}

void X11WindowSystem::disconnect() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    last_foreground_ = 0;
    wm_check_ = 0;
    wm_pid_ = 0;
    root_watched_ = false;
    watched_ = watched_frame_ = 0;
    foreground_.reset();
    pending_change_ = false;
}

xcb_get_property_cookie_t X11WindowSystem::ask_property(xcb_window_t window, Atom atom, xcb_atom_t type,
                                                        std::uint32_t longs) {
    return ask_property(window, atoms_[atom], type, longs);
}

xcb_get_property_cookie_t X11WindowSystem::ask_property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                                                        std::uint32_t longs) {
    return xcb_get_property(connection_, 0, window, atom, type, 0, longs);
}

Reply<xcb_get_property_reply_t> X11WindowSystem::property(xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, &error));
    std::free(error);
    if (reply && reply->type == XCB_ATOM_NONE) reply.reset();
    return reply;
}

std::vector<std::uint32_t> X11WindowSystem::cardinals(xcb_get_property_cookie_t cookie) {
    auto reply = property(cookie);
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<std::uint32_t> X11WindowSystem::first_cardinal(xcb_get_property_cookie_t cookie) {
    auto values = cardinals(cookie);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::string X11WindowSystem::text_property(xcb_get_property_cookie_t cookie) {
    auto reply = property(cookie);
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// An atom that some client already made; none when nobody did (then no window has it either).
xcb_atom_t X11WindowSystem::existing_atom(const char* name) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(std::strlen(name)), name), &error));
    std::free(error);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

X11WindowSystem::FactsRequest X11WindowSystem::ask_facts(xcb_window_t window) {
    FactsRequest r;
    r.window = window;
    r.attributes = xcb_get_window_attributes(connection_, window);
    r.geometry = xcb_get_geometry(connection_, window);
    r.origin = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    r.net_name = ask_property(window, kWmName, atoms_[kUtf8String], 1024);
    r.legacy_name = ask_property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
    r.class_hint = ask_property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    r.transient_for = ask_property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    r.type = ask_property(window, kWmWindowType, XCB_ATOM_ATOM, 32);
    r.state = ask_property(window, kWmState, XCB_ATOM_ATOM, 32);
    r.icccm_state = ask_property(window, kIcccmWmState, atoms_[kIcccmWmState], 2);
    r.extents = ask_property(window, kFrameExtents, XCB_ATOM_CARDINAL, 4);
    r.desktop = ask_property(window, kWmDesktop, XCB_ATOM_CARDINAL, 1);
    r.net_pid = ask_property(window, kWmPid, XCB_ATOM_CARDINAL, 1);
    if (client_ids_) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        r.client_ids = xcb_res_query_client_ids(connection_, 1, &spec);
        r.has_client_ids = true;
    }
    return r;
}

// The server knows which process is at the other end of the connection that made the window;
// the window's own pid property is only a claim, and sandboxed clients write a pid of their own
// namespace there.
std::optional<std::uint32_t> X11WindowSystem::client_pid(FactsRequest& request) {
    std::optional<std::uint32_t> pid;
    if (request.has_client_ids) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(connection_, request.client_ids, &error));
        std::free(error);
        if (reply) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
                if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
                pid = *xcb_res_client_id_value_value(it.data);
                break;
            }
        }
    }
    auto claimed = first_cardinal(request.net_pid);
    if (!pid || *pid == 0) pid = claimed;
    return pid;
}

std::string X11WindowSystem::read_title(FactsRequest& request) {
    auto net = property(request.net_name);
    auto legacy = property(request.legacy_name);
    std::string title;
    if (net && net->format == 8) {
        title.assign(static_cast<const char*>(xcb_get_property_value(net.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(net.get())));
    }
    // Older clients name their windows only in WM_NAME; some leave an empty _NET_WM_NAME beside it.
    if (title.empty() && legacy && legacy->format == 8) {
        const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(legacy.get())),
                                     static_cast<std::size_t>(xcb_get_property_value_length(legacy.get())));
        if (legacy->type == atoms_[kUtf8String])
            title.assign(bytes);
        else if (legacy->type == atoms_[kCompoundText])
            title = x11::compound_text_to_utf8(bytes);
        else
            title = x11::latin1_to_utf8(bytes);
    }
    // Some clients end the text with a terminating zero of their own.
    while (!title.empty() && title.back() == '\0') title.pop_back();
    return common::limit_utf16_units(title, kMaxTitleUnits);
}

WindowRect X11WindowSystem::read_rect(FactsRequest& request) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, request.geometry, &error));
    std::free(error);
    error = nullptr;
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection_, request.origin, &error));
    std::free(error);
    auto extents = cardinals(request.extents);  // left, right, top, bottom
    if (!geometry || !origin) return {};
    if (extents.size() < 4) extents.assign(4, 0);
    const std::int32_t border = geometry->border_width;
    WindowRect rect;
    rect.x = origin->dst_x - border - static_cast<std::int32_t>(extents[0]);
    rect.y = origin->dst_y - border - static_cast<std::int32_t>(extents[2]);
    rect.width = geometry->width + 2 * border + static_cast<std::int32_t>(extents[0] + extents[1]);
    rect.height = geometry->height + 2 * border + static_cast<std::int32_t>(extents[2] + extents[3]);
    return rect;
}

std::optional<WindowFacts> X11WindowSystem::read_facts(FactsRequest& request,
                                                       std::optional<std::uint32_t> current_desktop) {
    WindowFacts facts;
    facts.handle = request.window;

    // Every reply is read, even those that turn out not to matter, so none is left queued.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, request.attributes, &error));
    std::free(error);
    facts.rect = read_rect(request);
    facts.title = read_title(request);
    auto class_hint = property(request.class_hint);
    auto transient_for = first_cardinal(request.transient_for);
    auto types = cardinals(request.type);
    auto states = cardinals(request.state);
    auto icccm_state = first_cardinal(request.icccm_state);
    auto desktop = first_cardinal(request.desktop);
    facts.pid = client_pid(request).value_or(0);

    if (class_hint && class_hint->format == 8) {
        // "instance\0class\0"
        const std::string_view both(static_cast<const char*>(xcb_get_property_value(class_hint.get())),
                                    static_cast<std::size_t>(xcb_get_property_value_length(class_hint.get())));
        const auto zero = both.find('\0');
        if (zero != std::string_view::npos) {
            std::string_view rest = both.substr(zero + 1);
            facts.class_name = std::string(rest.substr(0, rest.find('\0')));
        }
    }

    // The window manager acts on the first type it knows; so do we.
    xcb_atom_t type = XCB_ATOM_NONE;
    for (auto candidate : types) {
        if (std::find(atoms_.begin() + kTypeNormal, atoms_.end(), candidate) != atoms_.end()) {
            type = candidate;
            break;
        }
    }
    const auto has_state = [&](Atom atom) {
        return std::find(states.begin(), states.end(), atoms_[atom]) != states.end();
    };

    const bool iconic = icccm_state && *icccm_state == kIconicState;
    facts.visible =
        attributes && !attributes->override_redirect && (attributes->map_state != XCB_MAP_STATE_UNMAPPED || iconic);
    facts.cloaked = desktop && current_desktop && *desktop != kAllDesktops && *desktop != *current_desktop;
    facts.desktop = type != XCB_ATOM_NONE && type == atoms_[kTypeDesktop];
    facts.tool_window =
        facts.desktop || has_state(kWmStateSkipTaskbar) ||
        (type != XCB_ATOM_NONE && std::find(atoms_.begin() + kTypeDock, atoms_.end(), type) != atoms_.end());
    facts.owned = transient_for && *transient_for != 0 && *transient_for != root_;
    facts.app_window = facts.owned && type != XCB_ATOM_NONE && type == atoms_[kTypeNormal];
    facts.minimized = iconic || has_state(kWmStateHidden);
    if (facts.desktop) facts.title = kDesktopTitle;
    // An iconified window keeps its old geometry here; callers expect it far off screen.
    if (facts.minimized) facts.rect.x = facts.rect.y = kMinimizedPosition;
    if (!attributes) return std::nullopt;
    return facts;
}

// The desktop itself, when no window is in front: the root window, owned by the window manager.
WindowFacts X11WindowSystem::desktop_facts(xcb_window_t wm_check) {
    auto geometry_cookie = xcb_get_geometry(connection_, root_);
    if (wm_check != wm_check_) {
        wm_check_ = wm_check;
        wm_pid_ = 0;
        if (wm_check != 0) {
            auto request = ask_facts(wm_check);
            if (auto wm = read_facts(request, std::nullopt)) wm_pid_ = wm->pid;
        }
    }
    WindowFacts facts;
    facts.handle = root_;
    facts.visible = true;
    facts.desktop = true;
    facts.title = kDesktopTitle;
    facts.pid = wm_pid_;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, geometry_cookie, &error));
    std::free(error);
    if (geometry) facts.rect = {0, 0, geometry->width, geometry->height};
    return facts;
}

xcb_window_t X11WindowSystem::top_level_of(xcb_window_t window) {
    for (int depth = 0; depth < 64 && window != 0 && window != root_; ++depth) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), &error));
        std::free(error);
        if (!tree) return 0;
        if (tree->parent == root_) return window;
        window = tree->parent;
    }
    return 0;
}

std::vector<WindowFacts> X11WindowSystem::client_windows() {
    if (!connected()) return {};
    auto stacking_cookie = ask_property(root_, kClientListStacking, XCB_ATOM_WINDOW, 8192);
    auto list_cookie = ask_property(root_, kClientList, XCB_ATOM_WINDOW, 8192);
    auto desktop_cookie = ask_property(root_, kCurrentDesktop, XCB_ATOM_CARDINAL, 1);
    auto tree_cookie = xcb_query_tree(connection_, root_);

    // Bottom to top, as the window manager stacks them.
    auto windows = cardinals(stacking_cookie);
    auto listed = cardinals(list_cookie);
    const auto current_desktop = first_cardinal(desktop_cookie);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, tree_cookie, &error));
    std::free(error);
    if (windows.empty()) windows = std::move(listed);
    if (windows.empty() && tree) {
        // No window manager: the root's children are the clients, bottom to top.
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }

    std::vector<FactsRequest> requests;
    requests.reserve(windows.size());
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) requests.push_back(ask_facts(*it));
    std::vector<WindowFacts> result;
    result.reserve(requests.size());
    for (auto& request : requests)
        if (auto facts = read_facts(request, current_desktop)) result.push_back(std::move(*facts));
    return result;
}

void X11WindowSystem::set_event_mask(xcb_window_t window, std::uint32_t mask) {
    if (window != 0) xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

// From now on the server tells us when the window or its frame changes.
void X11WindowSystem::watch_foreground(xcb_window_t window) {
    if (window == watched_) return;
    set_event_mask(watched_, 0);
    set_event_mask(watched_frame_, 0);
    watched_ = window;
    watched_frame_ = 0;
    if (window == 0) return;
    set_event_mask(window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // A reparenting window manager moves the frame, not the client window.
    const xcb_window_t frame = top_level_of(window);
    if (frame != 0 && frame != window) {
        watched_frame_ = frame;
        set_event_mask(frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
}

// True when a reported change may alter the facts of the window in front.
bool X11WindowSystem::drain_events() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const xcb_atom_t a = notify->atom;
            if (notify->window == root_)
                changed |= a == atoms_[kActiveWindow] || a == atoms_[kClientList] || a == atoms_[kSupportingWmCheck];
            else
                changed |= a == atoms_[kWmName] || a == XCB_ATOM_WM_NAME || a == atoms_[kWmState] ||
                           a == atoms_[kIcccmWmState] || a == atoms_[kFrameExtents] || a == atoms_[kWmWindowType] ||
                           a == atoms_[kWmPid];
        } else if (kind != 0) {
            // Focus, configure, map, unmap, reparent, destroy... (Kind 0 is an error, such as a
            // window that was gone before we could stop watching it.)
            changed = true;
        }
        std::free(event);
    }
    return changed;
}

std::optional<WindowFacts> X11WindowSystem::foreground_window() {
    if (!connected()) return std::nullopt;
    if (!root_watched_) {
        // Another active window; focus moving between windows no window manager knows (the
        // desktop, our overlay); another screen size.
        set_event_mask(root_,
                       XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        root_watched_ = true;
        foreground_.reset();
    }
    bool changed = drain_events();
    changed |= std::exchange(pending_change_, false);
    const auto now = std::chrono::steady_clock::now();
    if (foreground_ && !changed && now - foreground_read_ < kForegroundRefresh) return foreground_;

    auto facts = read_foreground();
    const xcb_window_t window = facts && facts->handle != root_ ? static_cast<xcb_window_t>(facts->handle) : 0;
    if (window != watched_) {
        watch_foreground(window);
        // Read once more, now that any later change will be reported.
        facts = read_foreground();
    }
    foreground_ = facts;
    foreground_read_ = now;
    return facts;
}

void X11WindowSystem::wait_for_change(std::chrono::nanoseconds limit, Doorbell& bell) {
    // Nothing is watched before the first look.
    if (!root_watched_ || !connection_ || xcb_connection_has_error(connection_) || bell.handle() < 0) {
        bell.answer();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    xcb_flush(connection_);
    while (!pending_change_) {
        pending_change_ = drain_events();
        if (pending_change_) break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) break;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        std::array<pollfd, 2> watched{{{xcb_get_file_descriptor(connection_), POLLIN, 0}, {bell.handle(), POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(ms, 60'000)));
        if (ready < 0 && errno != EINTR) break;
        if (watched[1].revents != 0) break;
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    }
    bell.answer();
}

std::optional<WindowFacts> X11WindowSystem::read_foreground() {
    auto active_cookie = ask_property(root_, kActiveWindow, XCB_ATOM_WINDOW, 1);
    auto check_cookie = ask_property(root_, kSupportingWmCheck, XCB_ATOM_WINDOW, 1);
    auto focus_cookie = xcb_get_input_focus(connection_);
    std::optional<FactsRequest> guess;
    if (last_foreground_ != 0) guess = ask_facts(last_foreground_);

    const xcb_window_t active = first_cardinal(active_cookie).value_or(0);
    const xcb_window_t wm_check = first_cardinal(check_cookie).value_or(0);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(connection_, focus_cookie, &error));
    std::free(error);
    std::optional<WindowFacts> guessed;
    if (guess) guessed = read_facts(*guess, std::nullopt);

    const auto facts_of = [&](xcb_window_t window) -> std::optional<WindowFacts> {
        if (guess && guess->window == window) return guessed;
        auto request = ask_facts(window);
        return read_facts(request, std::nullopt);
    };
    // A window manager may go on naming an active window that is gone: that is no active window.
    std::optional<WindowFacts> facts;
    if (active != 0) facts = facts_of(active);
    if (!facts) {
        // Window managers leave no active window when the root was clicked or when focus went to a
        // window they do not manage (our overlay is one); the keyboard focus tells which.
        const xcb_window_t focused = focus ? focus->focus : 0;
        if (focused != XCB_NONE && focused != XCB_INPUT_FOCUS_POINTER_ROOT && focused != root_) {
            // Some window managers park the focus on a window of their own when no window has it.
            const xcb_window_t top = top_level_of(focused);
            if (top != 0 && top != wm_check) facts = facts_of(top);
        }
    }
    if (!facts) {
        last_foreground_ = 0;
        return desktop_facts(wm_check);
    }
    last_foreground_ = static_cast<xcb_window_t>(facts->handle);
    return facts;
}

ProcessImage X11WindowSystem::process_image(const WindowFacts& window) {
    if (window.desktop) return {kDesktopProcessName, ""};
    ProcessImage image;
    if (window.pid == 0) return image;
    std::string path = read_link(("/proc/" + std::to_string(window.pid) + "/exe").c_str());
    if (path.empty()) return image;
    // The link of a process whose file was replaced since it started.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    image.path = common::limit_utf16_units(path, path.size());
    image.name = file_name_of(image.path);
    return image;
}

std::optional<WindowFacts> X11WindowSystem::window(WindowHandle handle) {
    if (handle == 0 || handle > 0xFFFFFFFFu || !connected()) return std::nullopt;
    auto request = ask_facts(static_cast<xcb_window_t>(handle));
    return read_facts(request, std::nullopt);
}

ApplicationHints X11WindowSystem::application_hints(WindowHandle handle) {
    ApplicationHints hints;
    if (handle == 0 || handle > 0xFFFFFFFFu || !connected()) return hints;
    const auto window = static_cast<xcb_window_t>(handle);
    const auto ask = [&](const char* name) {
        const xcb_atom_t atom = existing_atom(name);
        return ask_property(window, atom, XCB_GET_PROPERTY_TYPE_ANY, 1024);
    };
    auto gtk = ask("_GTK_APPLICATION_ID");
    auto kde = ask("_KDE_NET_WM_DESKTOP_FILE");
    auto bamf = ask("_BAMF_DESKTOP_FILE");
    auto class_hint = ask_property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    hints.gtk_application_id = text_property(gtk);
    hints.kde_desktop_file = text_property(kde);
    hints.bamf_desktop_file = text_property(bamf);
    // "instance\0class\0"
    const std::string both = text_property(class_hint);
    const auto zero = both.find('\0');
    hints.class_instance = both.substr(0, zero);
    if (zero != std::string::npos) {
        const std::string rest = both.substr(zero + 1);
        hints.class_name = rest.substr(0, rest.find('\0'));
    }
    for (auto* text : {&hints.gtk_application_id, &hints.kde_desktop_file, &hints.bamf_desktop_file})
        while (!text->empty() && text->back() == '\0') text->pop_back();
    return hints;
}

OwnProcess X11WindowSystem::own_process() {
    return {static_cast<std::uint32_t>(::getpid()), file_name_of(read_link("/proc/self/exe"))};
}

}  // namespace

WindowSystem& window_system_for_this_thread() {
    thread_local X11WindowSystem system;
    return system;
}

}  // namespace platform
