// The floor for the host benchmark: the least a GTK 3 + WebKitGTK 4.1 program can do to show the
// built web interface. One hidden RGBA window of the main window's size with a transparent web
// view, the page's files served from disk through a custom scheme, and one script-message handler
// with reply that answers every message with the message itself. No shell, no services, no
// configuration: whatever our program costs above this is the shell's own cost.
//
// The page renders its desktop view only when it finds a host object, and its site otherwise; so
// that both programs load and render the same thing, a stand-in host object is injected whose
// every call is one round trip through the handler, answered with null.
//
//   bare_window --dist <web/dist> --data <profile folder> [--width 800] [--height 600] [--show 1]
//               [--fullscreen 1] [--blank 1] [--shape <x>,<y>,<width>,<height>]
//
// The window starts hidden, as ours does; with --show 1 it is mapped once the page has loaded, as
// ours is when the page reveals it, and "[bare] window shown at <width>x<height>" is written to
// stderr. --fullscreen 1 sizes it to the whole monitor, as our overlay is; --blank 1 loads an empty
// page instead of the built one: the engine's own floor for a shown transparent window. --shape
// gives the window that one rectangle as its shape, as our overlay has the shape of what it shows
// where no compositing manager runs: the X server then copies only that part of each frame.
//
// BARE_AUTOMATION=1 lets WebDriver attach, as PIVRA_AUTOMATION=1 does for our program, so the
// benchmark can drive both the same way.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kScheme = "bare-app";
constexpr const char* kHandler = "bare";

struct Options {
    std::string dist;
    std::string data;
    int width = 800;
    int height = 600;
    bool show = false;
    bool fullscreen = false;
    bool blank = false;
    GdkRectangle shape{0, 0, 0, 0};
};

std::string_view content_type_for(std::string_view path) {
    struct Type {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Type types[] = {
        {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},     {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},    {".jpg", "image/jpeg"},        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"},        {".wasm", "application/wasm"},
        {".txt", "text/plain"},   {".map", "application/json"},  {".webp", "image/webp"},
    };
    for (const Type& t : types)
        if (path.size() >= t.extension.size() && path.substr(path.size() - t.extension.size()) == t.extension)
            return t.type;
    return "application/octet-stream";
}

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
    const auto* options = static_cast<const Options*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    // The built page holds no "..": refuse it rather than resolve it.
    char* contents = nullptr;
    gsize length = 0;
    if (path.find("..") != std::string::npos ||
        !g_file_get_contents((options->dist + path).c_str(), &contents, &length, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string type(content_type_for(path));
    GBytes* bytes = g_bytes_new_take(contents, length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Without the type in the headers too, fetch() sees no content-type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The trivial command: the answer is the question.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, message);
    return TRUE;
}

constexpr const char* kStandInHost = R"JS((() => {
  const channel = window.webkit.messageHandlers.bare;
  const invoke = (cmd, args) =>
    channel.postMessage(JSON.stringify({ cmd, args: args === undefined ? {} : args })).then(() => null);
  const calls = (names) => Object.fromEntries(names.map((name) => [name, (...args) => invoke(name, { args })]));
  const currentWindow = Object.freeze({
    label: 'main',
    ...calls(['scaleFactor', 'innerPosition', 'show', 'unminimize', 'setAlwaysOnTop', 'setFocus', 'close']),
  });
  const host = Object.freeze({
    invoke,
    listen: (event) => invoke('listen', { event }).then(() => () => {}),
    currentWindow: () => currentWindow,
    fs: Object.freeze({ ...calls(['exists', 'mkdir', 'readTextFile', 'writeTextFile']), BaseDirectory: {} }),
    autostart: Object.freeze(calls(['enable', 'disable', 'isEnabled'])),
    shell: Object.freeze(calls(['open'])),
    app: Object.freeze(calls(['getVersion'])),
  });
  Object.defineProperty(window, '__PIVRA_HOST__', { value: host, enumerable: false });
})();)JS";

WebKitWebView* g_view = nullptr;
GtkWidget* g_window = nullptr;

void quit() { gtk_main_quit(); }

void show_when_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const auto* options = static_cast<const Options*>(data);
    if (options->shape.width > 0) {
        const cairo_rectangle_int_t r{options->shape.x, options->shape.y, options->shape.width, options->shape.height};
        cairo_region_t* region = cairo_region_create_rectangle(&r);
        gtk_widget_shape_combine_region(g_window, region);
        cairo_region_destroy(region);
    }
    gtk_widget_show(g_window);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(g_window), &width, &height);
    std::fprintf(stderr, "[bare] window shown at %dx%d\n", width, height);
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--dist")
            options.dist = value;
        else if (key == "--data")
            options.data = value;
        else if (key == "--width")
            options.width = std::atoi(value);
        else if (key == "--height")
            options.height = std::atoi(value);
        else if (key == "--show")
            options.show = std::string_view(value) == "1";
        else if (key == "--fullscreen")
            options.fullscreen = std::string_view(value) == "1";
        else if (key == "--blank")
            options.blank = std::string_view(value) == "1";
        else if (key == "--shape") {
            if (std::sscanf(value, "%d,%d,%d,%d", &options.shape.x, &options.shape.y, &options.shape.width,
                            &options.shape.height) != 4 || options.shape.width <= 0 || options.shape.height <= 0)
                return false;
        }
        else
            return false;
    }
    return argc % 2 == 1 && !options.dist.empty() && !options.data.empty() && options.width > 0 && options.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --dist <folder> --data <folder> [--width N] [--height N] [--show 1] "
                     "[--fullscreen 1] [--blank 1] [--shape x,y,width,height]\n",
                     argv[0]);
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }

    const std::string data_dir = options.data + "/data";
    const std::string cache_dir = options.data + "/cache";
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_register_uri_scheme(context, kScheme, &serve_file, &options, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    const char* automation_env = std::getenv("BARE_AUTOMATION");
    const bool automation = automation_env && std::strcmp(automation_env, "1") == 0;
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return g_view; }),
                                              nullptr);
                         }),
                         nullptr);
    }

    if (options.fullscreen) {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle area;
            gdk_monitor_get_geometry(monitor, &area);
            options.width = area.width;
            options.height = area.height;
        }
    }

    GtkWidget* window = g_window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    gtk_window_resize(GTK_WINDOW(window), options.width, options.height);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, nullptr);
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                     G_CALLBACK(&on_message), nullptr);
    WebKitUserScript* script = webkit_user_script_new(kStandInHost, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    if (!options.blank) webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                                          "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(g_view, &clear);
    g_signal_connect(g_view, "close", G_CALLBACK(&quit), nullptr);
    if (options.show) g_signal_connect(g_view, "load-changed", G_CALLBACK(&show_when_loaded), &options);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    gtk_widget_show(GTK_WIDGET(g_view));
    // Realised but not mapped, as our main window starts: the page loads hidden.
    gtk_widget_realize(window);

    const std::string url = options.blank ? "about:blank" : std::string(kScheme) + "://localhost/index.html";
    webkit_web_view_load_uri(g_view, url.c_str());
    gtk_main();
    return 0;
}
