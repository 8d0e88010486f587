// A small X client for the desktop tests: opens one top-level window per argument, with the
// chosen title, class, type and hints, waits until the window manager has taken each one, prints
// their window ids (one decimal per line, then "ready") and keeps them open until its standard
// input closes.
//
// One argument per window, fields separated by "|":
//   title=TEXT         the title, as _NET_WM_NAME (WM_NAME then holds a decoy)
//   legacy             the title only as WM_NAME, Latin-1 bytes as given (type STRING)
//   ctext=HEX          the title only as WM_NAME, of type COMPOUND_TEXT, these bytes in hex
//   empty_net_name     an empty _NET_WM_NAME beside a legacy title
//   class=NAME         the class part of WM_CLASS
//   instance=NAME      the instance part of WM_CLASS (x_test_client otherwise)
//   prop=NAME:VALUE    a UTF8_STRING property of that name
//   type=NAME          normal, dialog, utility, dock, desktop, ...: _NET_WM_WINDOW_TYPE_<NAME>
//   transient=N        WM_TRANSIENT_FOR the N-th window of this client (counted from 0)
//   pid=N              a claimed _NET_WM_PID
//   skip_taskbar       _NET_WM_STATE_SKIP_TASKBAR
//   iconic             starts minimized
//   withdrawn          never mapped
//   desktop=N          _NET_WM_DESKTOP
//   color=RRGGBB       the window's background colour (white otherwise)
//   size=WxH           its size (320x200 otherwise)
//   at=X,Y             where it asks to be placed
//   override           not managed by the window manager (override-redirect)
//   on_close=ACTION    takes part in WM_DELETE_WINDOW: "destroy" destroys the window when asked to
//                      close it, "ignore" leaves it open

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Spec {
    std::map<std::string, std::string> fields;
    bool has(const char* key) const { return fields.count(key) != 0; }
    std::string get(const char* key) const {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
};

Spec parse(const std::string& text) {
    Spec spec;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(start, end - start);
        const auto equals = field.find('=');
        if (!field.empty())
            spec.fields[field.substr(0, equals)] = equals == std::string::npos ? "" : field.substr(equals + 1);
        start = end + 1;
    }
    return spec;
}

xcb_connection_t* connection;

xcb_atom_t atom(const std::string& name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

void set_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format, std::uint32_t count,
                  const void* data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

bool has_property(xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool present = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return present;
}

bool is_managed(xcb_window_t root, xcb_atom_t client_list, xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, client_list, XCB_ATOM_WINDOW, 0, 8192), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        found = std::find(ids, ids + xcb_get_property_value_length(reply) / 4, window) !=
                ids + xcb_get_property_value_length(reply) / 4;
    }
    std::free(reply);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x_test_client: no display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t client_list = atom("_NET_CLIENT_LIST");
    const bool managed = has_property(screen->root, atom("_NET_SUPPORTING_WM_CHECK"));

    std::vector<xcb_window_t> windows;
    std::vector<xcb_window_t> destroy_on_close;
    for (int i = 1; i < argc; ++i) {
        const Spec spec = parse(argv[i]);
        const xcb_window_t window = xcb_generate_id(connection);
        const std::int16_t x = static_cast<std::int16_t>(40 + 23 * (i % 30));
        const std::int16_t y = static_cast<std::int16_t>(60 + 17 * (i % 30));
        std::int16_t left = x, top = y;
        if (spec.has("at")) {
            const std::string at = spec.get("at");
            left = static_cast<std::int16_t>(std::stoi(at));
            top = static_cast<std::int16_t>(std::stoi(at.substr(at.find(',') + 1)));
        }
        std::uint16_t width = 320, height = 200;
        if (spec.has("size")) {
            const std::string size = spec.get("size");
            width = static_cast<std::uint16_t>(std::stoi(size));
            height = static_cast<std::uint16_t>(std::stoi(size.substr(size.find('x') + 1)));
        }
        // On a 24-bit TrueColor screen a pixel value is the colour itself.
        const std::uint32_t background = spec.has("color")
                                             ? static_cast<std::uint32_t>(std::stoul(spec.get("color"), nullptr, 16))
                                             : screen->white_pixel;
        const std::uint32_t values[] = {background, spec.has("override") ? 1u : 0u};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, left, top, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (spec.has("at")) {
            // WM_NORMAL_HINTS with USPosition: the window manager keeps the asked-for place.
            std::uint32_t hints[18] = {1, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top)};
            set_property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }

        const std::string title = spec.get("title");
        if (spec.has("ctext")) {
            const std::string hex = spec.get("ctext");
            std::string bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            set_property(window, XCB_ATOM_WM_NAME, atom("COMPOUND_TEXT"), 8, bytes.size(), bytes.data());
        } else if (spec.has("legacy")) {
            set_property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
            if (spec.has("empty_net_name")) set_property(window, atom("_NET_WM_NAME"), utf8, 8, 0, "");
        } else if (spec.has("title")) {
            const std::string decoy = "decoy legacy name";
            set_property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, decoy.size(), decoy.data());
            set_property(window, atom("_NET_WM_NAME"), utf8, 8, title.size(), title.data());
        }
        const std::string class_name = spec.has("class") ? spec.get("class") : "XTestClient";
        std::string class_hint = spec.has("instance") ? spec.get("instance") : "x_test_client";
        class_hint.push_back('\0');
        class_hint += class_name;
        class_hint.push_back('\0');
        set_property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, class_hint.size(), class_hint.data());
        // prop=NAME:VALUE (one per window): a UTF8_STRING property, such as an application id.
        if (spec.has("prop")) {
            const std::string both = spec.get("prop");
            const auto colon = both.find(':');
            const std::string value = both.substr(colon + 1);
            set_property(window, atom(both.substr(0, colon)), utf8, 8, value.size(), value.data());
        }

        if (spec.has("type")) {
            std::string upper = spec.get("type");
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_" + upper);
            set_property(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        }
        if (spec.has("transient")) {
            const xcb_window_t owner = windows.at(std::stoul(spec.get("transient")));
            set_property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
        }
        if (spec.has("pid")) {
            const std::uint32_t pid = std::stoul(spec.get("pid"));
            set_property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        if (spec.has("skip_taskbar")) {
            const xcb_atom_t state = atom("_NET_WM_STATE_SKIP_TASKBAR");
            set_property(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
        }
        if (spec.has("desktop")) {
            const std::uint32_t desktop = std::stoul(spec.get("desktop"));
            set_property(window, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
        }
        if (spec.has("iconic")) {
            // WM_HINTS: flags (StateHint), input, initial_state (IconicState), then unused fields.
            const std::uint32_t hints[9] = {2, 1, 3, 0, 0, 0, 0, 0, 0};
            set_property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        }
        if (spec.has("on_close")) {
            const xcb_atom_t protocol = atom("WM_DELETE_WINDOW");
            set_property(window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &protocol);
            if (spec.get("on_close") == "destroy") destroy_on_close.push_back(window);
        }
        windows.push_back(window);

        if (spec.has("withdrawn")) continue;
        xcb_map_window(connection, window);
        xcb_flush(connection);
        // One at a time, so that the stacking order is the order of the arguments. A loaded machine
        // can keep the window manager from it for many seconds; the wait ends once it is managed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (managed && !spec.has("override") && !is_managed(screen->root, client_list, window) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A round trip: the server has handled every request above before anyone hears of the windows.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    for (auto window : windows) std::printf("%u\n", window);
    std::printf("ready\n");
    std::fflush(stdout);

    // Until the standard input closes: the window manager's requests to close a window.
    const xcb_atom_t protocols = atom("WM_PROTOCOLS"), delete_window = atom("WM_DELETE_WINDOW");
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(connection), POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == protocols && message->data.data32[0] == delete_window &&
                    std::count(destroy_on_close.begin(), destroy_on_close.end(), message->window)) {
                    xcb_destroy_window(connection, message->window);
                    xcb_flush(connection);
                }
            }
            std::free(event);
        }
        if (::poll(fds, 2, -1) < 0) break;
        if (fds[0].revents) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
        if (fds[1].revents & (POLLERR | POLLHUP)) break;
    }
    xcb_disconnect(connection);
    return 0;
}
