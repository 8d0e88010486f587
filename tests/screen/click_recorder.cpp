// A small X client for the overlay tests: one window as large as the screen, below the overlay,
// that prints every mouse press and key press it receives ("press <button> <x> <y>", "key
// <keycode>"), after printing its window id and "ready" once it is on the screen. Ends when its
// standard input closes. Optional arguments: a title, then x y width height for a window of that
// place and size instead of the whole screen, then its colour as RRGGBB in hex (white without).

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "click_recorder: no display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char* title = argc > 1 ? argv[1] : "click recorder";
    int x = 0, y = 0, width = screen->width_in_pixels, height = screen->height_in_pixels;
    if (argc > 5) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
    }
    // A TrueColor root visual of depth 24 (Xvfb's) takes the colour as its pixel value.
    const std::uint32_t background =
        argc > 6 ? static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16)) : screen->white_pixel;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {background,
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(title)), title);
    if (argc > 5) {
        // The place is the program's own choice, so a window manager keeps it (WM_NORMAL_HINTS: the
        // user-given position and size flags, then the position and size).
        std::uint32_t hints[18] = {1u | 2u, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                   static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    xcb_map_window(connection, window);
    xcb_flush(connection);

    bool ready = false;
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7f) {
                case XCB_EXPOSE:
                    if (!ready) {
                        ready = true;
                        std::printf("%u\nready\n", window);
                    }
                    break;
                case XCB_BUTTON_PRESS: {
                    auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
                    std::printf("press %u %d %d\n", press->detail, press->root_x, press->root_y);
                    break;
                }
                case XCB_KEY_PRESS:
                    std::printf("key %u\n", reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
                    break;
            }
            std::free(event);
            std::fflush(stdout);
        }
        if (xcb_connection_has_error(connection)) return 1;
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
        }
    }
}
