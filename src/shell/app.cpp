#include "shell/app.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "common/log.hpp"
#include "platform/desktop_open.hpp"
#include "platform/threads.hpp"
#include "platform/xdg.hpp"
#include "shell/access.hpp"
#include "shell/builtin_services.hpp"
#include "shell/page_flush.hpp"
#include "shell/web_downloads.hpp"
#include "shell/web_window.hpp"

namespace shell {

namespace {

std::string random_token() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool env_flag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::string_view(v) != "0";
}

// Folders holding the user's data, the web view's profile among them, are the user's own and
// private to the user; the program does not start on one that is not.
void make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    // A folder of ours from an earlier start is closed again, as it always was.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
        ::chmod(dir.c_str(), 0700);
    if (auto error = platform::ensure_private_folder(dir))
        throw std::runtime_error("the data folder cannot be used: " + *error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto* assets = static_cast<const AssetProvider*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string own = std::string(kAssetScheme) + "://" + kAssetHost + "/";
    std::optional<ResolvedAsset> asset;
    if (assets && uri && std::string_view(uri).substr(0, own.size()) == own)
        asset = resolve_asset(*assets, webkit_uri_scheme_request_get_path(request));
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    // Set the type in the headers too: without it fetch() answers no content-type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

struct Listener {
    std::string event;
    std::function<void(const Json&)> handler;
};

}  // namespace

struct App::Impl {
    std::thread::id main_thread;
    GMainLoop* loop = nullptr;
    std::atomic<bool> loop_ended{false};
    std::atomic<int> exit_code{0};
    bool exiting = false;  // main thread
    QuitGate quit_gate;    // main thread
    WebKitWebContext* web_context = nullptr;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
    std::string token;
    std::unique_ptr<Router> router;
    std::unique_ptr<asio::thread_pool> pool;

    std::mutex listeners_mutex;
    std::map<ListenerId, Listener> listeners;
    ListenerId next_listener = 1;

    // Events the page listens to, counted per name; cleared when the page reloads. Main thread.
    std::map<std::string, int, std::less<>> page_listens;
};

// Lets the built-in services reach the shell's internals.
struct AppAccess {
    static App::Impl& impl(App& app) { return *app.impl_; }
    static CommandHandler& handler(App& app) { return app.handler_; }
    static std::vector<std::unique_ptr<Service>>& services(App& app) { return app.services_; }
};

void page_listen(App& app, const std::string& event, bool add) {
    auto& counts = AppAccess::impl(app).page_listens;
    if (add) {
        ++counts[event];
    } else if (auto it = counts.find(event); it != counts.end() && --it->second <= 0) {
        counts.erase(it);
    }
}

App::App(Context context, std::vector<std::string> args)
    : context_(std::move(context)), args_(std::move(args)), impl_(std::make_unique<Impl>()) {
    impl_->main_thread = std::this_thread::get_id();
    if (const char* dir = std::getenv("PIVRA_DATA_DIR"); dir && *dir)
        data_dir_ = dir;
    else
        data_dir_ = platform::user_data_home() / context_.config.identifier;
    unsigned workers = std::max(4u, std::thread::hardware_concurrency());
    impl_->pool = std::make_unique<asio::thread_pool>(workers);
}

App::~App() {
    if (impl_->pool) impl_->pool->stop();
}

Window* App::window(std::string_view label) {
    auto it = impl_->windows.find(label);
    return it == impl_->windows.end() ? nullptr : it->second.get();
}

bool App::on_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

namespace {

gboolean run_main_task(gpointer p) {
    try {
        (*static_cast<std::function<void()>*>(p))();
    } catch (const std::exception& e) {
        common::log_line(std::string("main thread task failed: ") + e.what());
        std::_Exit(101);
    }
    return G_SOURCE_REMOVE;
}

void drop_main_task(gpointer p) { delete static_cast<std::function<void()>*>(p); }

}  // namespace

void App::run_on_main(std::function<void()> f) {
    if (impl_->loop_ended) return;
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_main_task, new std::function<void()>(std::move(f)), &drop_main_task);
}

void App::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> f) {
    if (impl_->loop_ended) return;
    const auto ms = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT));
    g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &run_main_task, new std::function<void()>(std::move(f)),
                       &drop_main_task);
}

void App::run_on_main_and_wait(std::function<void()> f) {
    if (on_main_thread()) {
        f();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    run_on_main([f = std::move(f), done] {
        try {
            f();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    result.get();
}

void App::emit(std::string event, Json payload) {
    run_on_main([this, event = std::move(event), payload = std::move(payload)] {
        std::vector<std::function<void(const Json&)>> handlers;
        {
            std::lock_guard lock(impl_->listeners_mutex);
            for (auto& [id, l] : impl_->listeners)
                if (l.event == event) handlers.push_back(l.handler);
        }
        for (auto& h : handlers) h(payload);

        if (!impl_->page_listens.contains(event)) return;
        Json message = {{"event", event}, {"payload", payload}};
        std::string script =
            "window.__PIVRA_HOST_DISPATCH__&&window.__PIVRA_HOST_DISPATCH__(" + common::dump_json(message) + ")";
        for (auto& [label, w] : impl_->windows) w->evaluate_script(script);
    });
}

App::ListenerId App::listen(std::string event, std::function<void(const Json&)> handler) {
    std::lock_guard lock(impl_->listeners_mutex);
    ListenerId id = impl_->next_listener++;
    impl_->listeners.emplace(id, Listener{std::move(event), std::move(handler)});
    return id;
}

void App::unlisten(ListenerId id) {
    std::lock_guard lock(impl_->listeners_mutex);
    impl_->listeners.erase(id);
}

void App::spawn(std::function<void()> task) {
    asio::post(*impl_->pool, [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            common::log_line(std::string("task failed: ") + e.what());
        } catch (...) {
            common::log_line("task failed");
        }
    });
}

void App::exit(int code) {
    impl_->exit_code = code;
    run_on_main([this] {
        if (impl_->exiting) return;
        impl_->exiting = true;
        for (auto& service : services_) service->stopping(*this);
        flush_pages([this](const std::string&) {
            if (impl_->loop) g_main_loop_quit(impl_->loop);
        });
    });
}

void App::quit(int code) {
    run_on_main([this, code] {
        if (impl_->exiting) return;
        impl_->exiting = true;
        for (auto& service : services_) service->ending(*this, true);
        flush_pages([this, code](const std::string& unsaved) {
            if (!end_allowed(unsaved)) {
                for (auto& service : services_) service->ending(*this, false);
                impl_->exiting = false;
                return;
            }
            // Only a quit that goes ahead stops the hand-overs: one held back keeps serving them.
            for (auto& service : services_) service->stopping(*this);
            impl_->exit_code = code;
            if (impl_->loop) g_main_loop_quit(impl_->loop);
        });
    });
}

bool App::end_allowed(const std::string& unsaved) {
    if (impl_->quit_gate.allows(unsaved, QuitGate::Clock::now())) return true;
    common::log_line("[shell] the program keeps running: " + unsaved);
    return false;
}

void App::flush_pages(std::function<void(std::string unsaved)> done) {
    std::vector<WebKitWebView*> views;
    for (auto& [label, window] : impl_->windows) views.push_back(window->web_view());
    shell::flush_pages(views, kPageFlushLimit, std::move(done));
}

// ---------------------------------------------------------------------------------------------

namespace {

// The router over this application's services and command handler. The answer goes back to the
// page on the main thread, wherever the command ended.
std::unique_ptr<Router> make_router(App& app, std::string token) {
    auto services = [&app](std::string_view name, std::string_view command, Request& request) {
        for (auto& service : AppAccess::services(app))
            if (service->name() == name) return service->handle(app, command, request);
        return false;
    };
    auto commands = [&app](Request& request) {
        auto& handler = AppAccess::handler(app);
        return handler && handler(app, request);
    };
    RouterOptions options;
    options.aside = [&app](std::function<void()> task) { app.spawn(std::move(task)); };
    options.back = [&app](std::function<void()> task) { app.run_on_main(std::move(task)); };
    return std::make_unique<Router>(std::move(token), app.context().access, std::move(services), std::move(commands),
                                    std::move(options));
}

}  // namespace

AppBuilder::AppBuilder() = default;
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

int AppBuilder::run(Context context, std::vector<std::string> args) {
    if (sodium_init() < 0) throw std::runtime_error("the random source is unavailable");
    if (context.config.windows.empty()) throw std::runtime_error("the context has no window");

    std::unique_ptr<App> owned(new App(std::move(context), std::move(args)));
    App& app = *owned;
    auto& impl = AppAccess::impl(app);
    impl.token = random_token();

    // The shell's own services first, then the registered ones in their order.
    for (auto& s : make_builtin_services()) app.services_.push_back(std::move(s));
    for (auto& s : services_) app.services_.push_back(std::move(s));
    app.states_ = std::move(states_);
    app.handler_ = std::move(handler_);
    impl.router = make_router(app, impl.token);

    for (auto& service : app.services_)
        if (auto code = service->start_early(app)) return *code;

    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    platform::keep_x_errors_harmless();

    for (auto& service : app.services_) service->start(app);

    make_private_dir(app.data_dir());
    const auto profile = app.data_dir() / "EBWebView";
    make_private_dir(profile);
    WebKitWebsiteDataManager* data_manager =
        webkit_website_data_manager_new("base-data-directory", (profile / "data").c_str(), "base-cache-directory",
                                        (profile / "cache").c_str(), nullptr);
    impl.web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    webkit_web_context_register_uri_scheme(impl.web_context, kAssetScheme, &serve_asset,
                                           const_cast<AssetProvider*>(app.context().assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
    save_downloads(impl.web_context,
                   [&app](std::string event, Json payload) { app.emit(std::move(event), std::move(payload)); });

    // Automation lets a WebDriver session drive the real web view in end-to-end tests.
    const bool automation = env_flag("PIVRA_AUTOMATION");
    if (automation) {
        webkit_web_context_set_automation_allowed(impl.web_context, TRUE);
        g_signal_connect(impl.web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* app = static_cast<App*>(data);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, app->context().config.product_name.c_str());
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(
                                 session, "create-web-view",
                                 G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                     auto& windows = AppAccess::impl(*static_cast<App*>(data)).windows;
                                     return windows.empty() ? nullptr : windows.begin()->second->web_view();
                                 }),
                                 data);
                         }),
                         &app);
    }

    for (const WindowConfig& cfg : app.context().config.windows) {
        WebWindowOptions options;
        options.config = cfg;
        options.config.visible = false;  // shown by the program, never by creation
        options.token = impl.token;
        options.automation = automation;
        options.console_to_stdout = env_flag("PIVRA_CONSOLE");
        options.icon_png = app.context().default_icon_png.data();
        options.icon_png_size = app.context().default_icon_png.size();
        if (cfg.transparent) options.screen_below = app.screen_below();
        const std::string label = cfg.label;
        WebWindowHooks hooks;
        hooks.on_message = [&app, &impl, label](std::string_view page_uri, std::string_view text,
                                                std::function<void(std::string)> answer) {
            impl.router->route(Message{label, page_uri, text}, [&app, answer = std::move(answer)](std::string reply) {
                if (app.on_main_thread())
                    answer(std::move(reply));
                else
                    app.run_on_main([answer, reply = std::move(reply)]() mutable { answer(std::move(reply)); });
            });
        };
        hooks.on_load_started = [&impl] { impl.page_listens.clear(); };
        hooks.on_close = [&app] { app.quit(0); };
        hooks.open_external = [&app](const std::string& address) {
            const GrantTable* grants = grant_table(app.context());
            const auto refusal =
                grants ? grants->open_check().refusal(address) : std::optional<std::string>(kAddressNotAllowed);
            if (refusal) {
                common::log_line("[shell] a link was not opened: " + *refusal);
                return;
            }
            // The reason may quote the address, which can carry a token: it stays out of the log.
            if (platform::open_with_default_handler(address)) common::log_line("[shell] no program opened a link");
        };
        auto window = create_web_window(impl.web_context, std::move(options), std::move(hooks));
        WebWindow* raw = window.get();
        impl.windows.emplace(label, std::move(window));
        raw->load();
        if (cfg.visible) raw->show();
    }

    impl.loop = g_main_loop_new(nullptr, FALSE);
    on_exit_signals([&app] { app.exit(0); });
    std::exception_ptr setup_error;
    if (setup_) {
        app.run_on_main([&] {
            try {
                setup_(app);
            } catch (...) {
                setup_error = std::current_exception();
                g_main_loop_quit(impl.loop);
            }
        });
    }
    g_main_loop_run(impl.loop);
    impl.loop_ended = true;
    if (setup_error) std::rethrow_exception(setup_error);
    int code = impl.exit_code;
    // Watchers and tasks may still run detached; end the process here instead of unwinding.
    owned.release();
    return code;
}

void run_on_thread_with_stack(const char* name, std::size_t stack_bytes, const std::function<void()>& f) {
    pthread_attr_t attr;
    const std::string failure = "unable to create thread with " + std::to_string(stack_bytes >> 20) + "MiB stack";
    if (pthread_attr_init(&attr) != 0) throw std::runtime_error(failure);
    pthread_attr_setstacksize(&attr, stack_bytes);
    struct Job {
        const std::function<void()>* f;
        const char* name;
        std::exception_ptr error;
    } job{&f, name, nullptr};
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* job = static_cast<Job*>(p);
            pthread_setname_np(pthread_self(), job->name);
            try {
                (*job->f)();
            } catch (...) {
                job->error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(failure);
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace shell
