#include "shell/web_window.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/json.hpp"
#include "common/log.hpp"
#include "shell/host_shim_js.hpp"
#include "shell/navigation.hpp"
#include "shell/overlay_paint.hpp"

namespace shell {

namespace {

class GtkWebWindow final : public WebWindow {
public:
    GtkWebWindow(WebKitWebContext* web_context, WebWindowOptions options, WebWindowHooks hooks)
        : options_(std::move(options)), hooks_(std::move(hooks)) {
        const WindowConfig& cfg = options_.config;

        // Override-redirect: a window manager's frame would swallow the clicks that must pass
        // through to the windows below, so the overlay stays unmanaged and keeps itself on top.
        window_ = gtk_window_new(GTK_WINDOW_POPUP);
        g_object_ref_sink(window_);
        gtk_window_set_title(GTK_WINDOW(window_), cfg.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), cfg.width, cfg.height);
        gtk_window_resize(GTK_WINDOW(window_), cfg.width, cfg.height);
        gtk_window_set_decorated(GTK_WINDOW(window_), cfg.decorations);
        gtk_window_set_keep_above(GTK_WINDOW(window_), cfg.always_on_top);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), cfg.skip_taskbar);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), cfg.skip_taskbar);
        if (cfg.transparent) {
            GdkScreen* screen = gtk_widget_get_screen(window_);
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
            gtk_widget_set_app_paintable(window_, TRUE);
        }
        set_icon();

        manager_ = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(manager_, "pivra", nullptr);
        g_signal_connect(manager_, "script-message-with-reply-received::pivra", G_CALLBACK(&on_script_message), this);
        add_shim();

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                             manager_, "is-controlled-by-automation",
                                             options_.automation ? TRUE : FALSE, nullptr));
        if (cfg.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view_, &clear);
        }
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        if (!cfg.user_agent.empty()) webkit_settings_set_user_agent(settings, cfg.user_agent.c_str());
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

        g_signal_connect(view_, "decide-policy", G_CALLBACK(&on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&on_create), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&on_load_changed), this);
        g_signal_connect(view_, "close", G_CALLBACK(&on_view_close), this);
        g_signal_connect(view_, "button-press-event", G_CALLBACK(&on_button_press), this);
        g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&on_run_file_chooser), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(&on_script_dialog), this);
        g_signal_connect(window_, "delete-event", G_CALLBACK(&on_delete), this);

        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
        // Realised but not mapped: the page loads and runs while the window stays hidden.
        gtk_widget_realize(window_);
        if (cfg.transparent && options_.screen_below)
            paint_ = std::make_unique<OverlayPaint>(window_, options_.screen_below);
    }

    ~GtkWebWindow() override {
        paint_.reset();
        if (window_) gtk_widget_destroy(window_);
        g_clear_object(&window_);
        g_clear_object(&manager_);
    }

    void load() override {
        std::string url = asset_origin() + "/" + options_.config.url;
        webkit_web_view_load_uri(view_, url.c_str());
    }

    void evaluate_script(const std::string& script) override {
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    WebKitWebView* web_view() override { return view_; }

    const std::string& label() const override { return options_.config.label; }

    std::uint64_t native_handle() const override {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        return gdk ? static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk)) : 0;
    }

    void show() override {
        if (paint_ && !gtk_widget_get_visible(window_)) paint_->before_show();
        gtk_widget_show(window_);
        raise_unless_dialog();
    }
    void hide() override {
        gtk_widget_hide(window_);
        if (paint_) paint_->after_hide();
    }
    bool is_visible() const override { return gtk_widget_get_visible(window_); }
    void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window_)); }

    void set_focus() override {
        take_keyboard(GDK_CURRENT_TIME);
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
    void set_always_on_top(bool on) override {
        gtk_window_set_keep_above(GTK_WINDOW(window_), on);
        if (on) raise_unless_dialog();
    }
    void set_title(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }
    void set_decorations(bool on) override { gtk_window_set_decorated(GTK_WINDOW(window_), on); }
    void set_shadow(bool) override {}  // X11 windows of ours carry no shadow

    void set_position(int x, int y) override {
        const int scale = std::max(gtk_widget_get_scale_factor(window_), 1);
        gtk_window_move(GTK_WINDOW(window_), x / scale, y / scale);
    }
    void set_size(int width, int height) override {
        const int scale = std::max(gtk_widget_get_scale_factor(window_), 1);
        gtk_window_resize(GTK_WINDOW(window_), std::max(width / scale, 1), std::max(height / scale, 1));
    }

    double scale_factor() const override { return static_cast<double>(gtk_widget_get_scale_factor(window_)); }

    Rect inner_rect() const override {
        Rect r;
        const int scale = gtk_widget_get_scale_factor(window_);
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (gdk) {
            gdk_window_get_origin(gdk, &r.x, &r.y);
            r.width = gdk_window_get_width(gdk);
            r.height = gdk_window_get_height(gdk);
        } else {
            gtk_window_get_size(GTK_WINDOW(window_), &r.width, &r.height);
        }
        r.x *= scale;
        r.y *= scale;
        r.width *= scale;
        r.height *= scale;
        return r;
    }

    void set_input_everywhere() override {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (!gdk) return;
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
        if (paint_) paint_->show_everything();
    }

    void set_input_region(const std::vector<Rect>& rects) override {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (!gdk) return;
        cairo_region_t* region = cairo_region_create();
        for (const Rect& r : rects) {
            cairo_rectangle_int_t cr{r.x, r.y, r.width, r.height};
            cairo_region_union_rectangle(region, &cr);
        }
        gdk_window_input_shape_combine_region(gdk, region, 0, 0);
        cairo_region_destroy(region);
        if (paint_) paint_->show_drawn(rects);
    }

    void close() override {
        if (hooks_.on_close) hooks_.on_close();
    }

private:
    // The overlay keeps itself over every window, but a dialog the page opened must stay over it
    // and keep the keyboard, or the user can neither see nor answer it.
    void raise_unless_dialog() {
        if (open_dialogs_ > 0) return;
        if (GdkWindow* gdk = gtk_widget_get_window(window_)) gdk_window_raise(gdk);
    }

    // A dialog of ours above the override-redirect overlay. The window manager stacks the windows
    // it manages only among themselves and leaves a new dialog's frame under the overlay, which it
    // does not manage; so the overlay steps down directly under the frame (the dialog's ancestor
    // among the screen's top-level windows) once the dialog shows.
    // The overlay stepped down for the dialog; it goes back on top when the last one closes.
    void dialog_closed() {
        if (--open_dialogs_ == 0 && gtk_widget_get_visible(window_)) raise_unless_dialog();
    }

    void keep_dialog_above(GtkWindow* dialog) {
        gtk_window_set_keep_above(dialog, TRUE);
        g_signal_connect(dialog, "map-event", G_CALLBACK(&on_dialog_mapped), this);
        gtk_window_present(dialog);
        if (gtk_widget_get_mapped(GTK_WIDGET(dialog))) step_under(GTK_WIDGET(dialog));
    }

    static gboolean on_dialog_mapped(GtkWidget* dialog, GdkEvent*, gpointer data) {
        static_cast<GtkWebWindow*>(data)->step_under(dialog);
        return FALSE;
    }

    void step_under(GtkWidget* dialog) {
        GdkWindow* gdk = gtk_widget_get_window(dialog);
        GdkWindow* own = gtk_widget_get_window(window_);
        if (!gdk || !own) return;
        GdkDisplay* gdk_display = gdk_window_get_display(gdk);
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
        gdk_x11_display_error_trap_push(gdk_display);
        ::Window frame = GDK_WINDOW_XID(gdk);
        for (int depth = 0; depth < 8; ++depth) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, frame, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (parent == 0 || parent == root) break;
            frame = parent;
        }
        XWindowChanges changes{};
        changes.sibling = frame;
        changes.stack_mode = Below;
        XConfigureWindow(display, GDK_WINDOW_XID(own), CWSibling | CWStackMode, &changes);
        XFlush(display);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
    }

    // The file chooser of an <input type=file>. Without a portal the native chooser is a GTK
    // dialog among the program's top-level windows; it is found there to be kept above.
    static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        GList* before = gtk_window_list_toplevels();
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new("Open File", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                             webkit_file_chooser_request_get_select_multiple(request));
        if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_set_data_full(G_OBJECT(chooser), "pivra-request", g_object_ref(request), g_object_unref);
        ++self->open_dialogs_;
        g_signal_connect(chooser, "response", G_CALLBACK(&on_file_chooser_response), self);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
        GList* after = gtk_window_list_toplevels();
        for (GList* item = after; item; item = item->next)
            if (!g_list_find(before, item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                self->keep_dialog_above(GTK_WINDOW(item->data));
        g_list_free(before);
        g_list_free(after);
        return TRUE;
    }

    static void on_file_chooser_response(GtkNativeDialog* chooser, gint response, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        auto* request = static_cast<WebKitFileChooserRequest*>(g_object_get_data(G_OBJECT(chooser), "pivra-request"));
        GSList* files =
            response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser)) : nullptr;
        if (files) {
            GPtrArray* names = g_ptr_array_new();
            for (GSList* f = files; f; f = f->next) g_ptr_array_add(names, f->data);
            g_ptr_array_add(names, nullptr);
            webkit_file_chooser_request_select_files(request, reinterpret_cast<const gchar* const*>(names->pdata));
            g_ptr_array_free(names, TRUE);
            g_slist_free_full(files, g_free);
        } else {
            webkit_file_chooser_request_cancel(request);
        }
        self->dialog_closed();
        g_object_unref(chooser);
    }

    // alert, confirm and prompt. The web view would draw them inside the overlay, where the input
    // shape may let every click through; a dialog window of its own takes them instead.
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
        GtkWidget* window =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                   type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
                                   webkit_script_dialog_get_message(dialog));
        gtk_window_set_title(GTK_WINDOW(window), self->options_.config.title.c_str());
        GtkWidget* entry = nullptr;
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window))), entry);
            gtk_widget_show(entry);
        }
        gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        g_object_set_data_full(G_OBJECT(window), "pivra-dialog", webkit_script_dialog_ref(dialog),
                               [](gpointer p) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(p)); });
        g_object_set_data(G_OBJECT(window), "pivra-entry", entry);
        ++self->open_dialogs_;
        g_signal_connect(window, "response", G_CALLBACK(&on_script_dialog_response), self);
        gtk_widget_show(window);
        self->keep_dialog_above(GTK_WINDOW(window));
        return TRUE;
    }

    static void on_script_dialog_response(GtkDialog* window, gint response, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        auto* dialog = static_cast<WebKitScriptDialog*>(g_object_get_data(G_OBJECT(window), "pivra-dialog"));
        const bool ok = response == GTK_RESPONSE_OK;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // A cancelled prompt answers null, which the web view gives for no text set.
                if (ok) {
                    auto* entry = static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(window), "pivra-entry"));
                    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(entry));
                }
                break;
            default:
                break;
        }
        webkit_script_dialog_close(dialog);
        self->dialog_closed();
        gtk_widget_destroy(GTK_WIDGET(window));
    }

    // An override-redirect window is never given the keyboard by a window manager (one that
    // supports focus requests ignores them for unmanaged windows): ask the server directly.
    void take_keyboard(guint32 time) {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (!gdk || !gtk_widget_get_mapped(window_)) return;
        GdkDisplay* display = gdk_window_get_display(gdk);
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk), RevertToPointerRoot, time);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    // A press that reaches the page is the user reaching for the overlay: the keyboard comes with
    // it, as it would to a managed window that was clicked.
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        self->take_keyboard(event->time);
        return FALSE;
    }

    void set_icon() {
        if (!options_.icon_png || options_.icon_png_size == 0) return;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (!loader) return;
        if (gdk_pixbuf_loader_write(loader, options_.icon_png, options_.icon_png_size, nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }

    void add_shim() {
        std::string source(kHostShim);
        auto replace = [&](std::string_view placeholder, const std::string& value) {
            auto at = source.find(placeholder);
            if (at != std::string::npos) source.replace(at, placeholder.size(), value);
        };
        replace("__PIVRA_TOKEN__", common::dump_json(common::Json(options_.token)));
        replace("__PIVRA_LABEL__", common::dump_json(common::Json(options_.config.label)));
        replace("__PIVRA_MESSAGE_PART__", std::to_string(kMessagePart));
        const std::string allow = asset_origin() + "/*";
        const char* allow_list[] = {allow.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
        webkit_user_content_manager_add_script(manager_, script);
        webkit_user_script_unref(script);
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        webkit_script_message_reply_ref(reply);
        JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
        // Answered later, on the main thread, once the command ends.
        auto answer = [reply, ctx](std::string text) {
            JSCValue* value = jsc_value_new_string(ctx, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            g_object_unref(ctx);
            webkit_script_message_reply_unref(reply);
        };
        // The router refuses what does not come from our page; only the text's copy is made here.
        const char* uri = webkit_web_view_get_uri(self->view_);
        if (!jsc_value_is_string(message) || !uri || !self->hooks_.on_message) {
            answer(refused_answer(jsc_value_is_string(message) ? kNotFromOurPage : kNotACall));
            return TRUE;
        }
        char* text = jsc_value_to_string(message);
        const std::string_view body = text ? text : "";
        self->hooks_.on_message(uri, body, std::move(answer));
        g_free(text);
        return TRUE;
    }

    // Carries a verdict out: only a user's own request reaches the desktop, through the same address
    // check as the link-opening service.
    void follow(NavigationVerdict verdict, const char* uri) {
        if (verdict == NavigationVerdict::hand_to_desktop && hooks_.open_external) hooks_.open_external(uri);
    }

    static NavigationRequest request_of(WebKitNavigationAction* action, const char* uri, NavigationStage stage) {
        NavigationRequest request;
        request.address = uri;
        request.stage = stage;
        request.link_click =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        request.user_gesture = webkit_navigation_action_is_user_gesture(action);
        return request;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        const std::string origin = asset_origin();
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // The one place where the main frame is known before its document commits.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (uri &&
                decide_navigation({uri, NavigationStage::main_frame_document}, origin) == NavigationVerdict::load)
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const auto stage = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationStage::new_window
                                                                                 : NavigationStage::navigation;
        const NavigationVerdict verdict = decide_navigation(request_of(action, uri, stage), origin);
        if (verdict == NavigationVerdict::load) return FALSE;  // default: use
        self->follow(verdict, uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // window.open: the program opens no windows of its own; a web address goes to the desktop when
    // the user asked for it.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        if (const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))
            self->follow(decide_navigation(request_of(action, uri, NavigationStage::new_window), asset_origin()), uri);
        return nullptr;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        if (event == WEBKIT_LOAD_STARTED && self->hooks_.on_load_started) self->hooks_.on_load_started();
        // Documents made in the page (about:blank above all) reach the main frame without any
        // answer that names the main frame first: one that committed there is replaced by ours.
        if (event == WEBKIT_LOAD_COMMITTED) {
            const char* uri = webkit_web_view_get_uri(view);
            if (!uri || decide_navigation({uri, NavigationStage::main_frame_document}, asset_origin()) !=
                            NavigationVerdict::load) {
                common::log_line("[shell] the page left its origin; it is loaded again");
                self->load();
            }
        }
    }

    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        if (self->hooks_.on_close) self->hooks_.on_close();
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        if (self->hooks_.on_close) self->hooks_.on_close();
        return TRUE;
    }

    WebWindowOptions options_;
    WebWindowHooks hooks_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* manager_ = nullptr;
    std::unique_ptr<OverlayPaint> paint_;  // transparent windows only
    int open_dialogs_ = 0;                 // file choosers and script dialogs now showing
};

}  // namespace

std::unique_ptr<WebWindow> create_web_window(WebKitWebContext* web_context, WebWindowOptions options,
                                             WebWindowHooks hooks) {
    return std::make_unique<GtkWebWindow>(web_context, std::move(options), std::move(hooks));
}

}  // namespace shell
