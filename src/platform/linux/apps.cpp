// The installed applications through GIO's desktop entries, programs started through GLib's
// spawning (an argument vector, never a shell), and the file manager over the session bus.
//
// Reading every desktop entry parses one key file per entry, so the list is kept and read again
// only once GIO reports that the installed entries changed; GIO reports it on the main loop.

#include "platform/apps.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "common/log.hpp"
#include "platform/detached_thread.hpp"

namespace platform {

namespace {

template <class T>
struct GFree {
    void operator()(T* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree<char>>;

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, Unref>;

std::string text_of(const char* text) { return text ? text : ""; }

std::string take_error(GError* error, const char* otherwise) {
    std::string reason = error && error->message ? error->message : otherwise;
    g_clear_error(&error);
    return reason;
}

class GioAppCatalogue final : public AppCatalogue {
public:
    std::shared_ptr<const std::vector<AppEntry>> entries() override {
        std::lock_guard lock(mutex_);
        if (!monitor_) {
            // Only changes after the first full read are reported, so the monitor comes first.
            monitor_ = g_app_info_monitor_get();
            g_signal_connect(monitor_, "changed", G_CALLBACK(+[](GAppInfoMonitor*, gpointer stale) {
                                 static_cast<std::atomic<bool>*>(stale)->store(true);
                             }),
                             &stale_);
        }
        if (entries_ && !stale_.exchange(false)) return entries_;
        stale_ = false;
        entries_ = read_entries();
        return entries_;
    }

    std::string default_for_type(const std::string& content_type) override {
        GRef<GAppInfo> info(g_app_info_get_default_for_type(content_type.c_str(), FALSE));
        return info ? text_of(g_app_info_get_id(info.get())) : std::string();
    }

    std::string content_type_of(const std::string& path) override {
        GRef<GFile> file(g_file_new_for_path(path.c_str()));
        GRef<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        return info ? text_of(g_file_info_get_content_type(info.get())) : std::string();
    }

    std::string icon_of_type(const std::string& content_type) override {
        GRef<GIcon> icon(g_content_type_get_icon(content_type.c_str()));
        return icon ? text_of(GText(g_icon_to_string(icon.get())).get()) : std::string();
    }

private:
    static std::shared_ptr<const std::vector<AppEntry>> read_entries() {
        auto entries = std::make_shared<std::vector<AppEntry>>();
        GList* all = g_app_info_get_all();
        for (GList* item = all; item; item = item->next) {
            auto* info = static_cast<GAppInfo*>(item->data);
            if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_get_id(info)) continue;
            auto* desktop = G_DESKTOP_APP_INFO(info);
            AppEntry entry;
            entry.id = g_app_info_get_id(info);
            entry.name = text_of(g_app_info_get_name(info));
            entry.folded_name = text_of(GText(g_utf8_casefold(entry.name.c_str(), -1)).get());
            entry.shown = g_app_info_should_show(info);
            if (GIcon* icon = g_app_info_get_icon(info)) entry.icon = text_of(GText(g_icon_to_string(icon)).get());
            entry.program = text_of(g_app_info_get_executable(info));
            entry.try_program = text_of(GText(g_desktop_app_info_get_string(desktop, "TryExec")).get());
            entry.startup_wm_class = text_of(g_desktop_app_info_get_startup_wm_class(desktop));
            entries->push_back(std::move(entry));
        }
        g_list_free_full(all, g_object_unref);
        return entries;
    }

    std::mutex mutex_;
    GAppInfoMonitor* monitor_ = nullptr;
    std::atomic<bool> stale_{true};
    std::shared_ptr<const std::vector<AppEntry>> entries_;
};

// The started program gets a session of its own, so that it outlives us and our terminal's signals
// do not reach it.
void new_session(gpointer) { ::setsid(); }

class GioAppLauncher final : public AppLauncher {
public:
    common::Failure launch_entry(const std::string& id, const std::vector<std::string>& paths) override {
        GRef<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
        if (!info) return std::string("the application is not installed");
        GList* files = nullptr;
        for (const auto& path : paths) files = g_list_append(files, g_file_new_for_path(path.c_str()));
        GError* error = nullptr;
        const gboolean started = g_app_info_launch(G_APP_INFO(info.get()), files, nullptr, &error);
        g_list_free_full(files, g_object_unref);
        if (started) return std::nullopt;
        return take_error(error, "the application could not be started");
    }

    common::Failure start_program(const std::string& path) override {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
        GError* error = nullptr;
        // Without DO_NOT_REAP_CHILD GLib starts the program through an intermediate child that ends
        // at once, so the program is nobody's child here and leaves no zombie.
        const auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (g_spawn_async(folder.c_str(), argv, nullptr, flags, new_session, nullptr, nullptr, &error))
            return std::nullopt;
        return take_error(error, "the program could not be started");
    }

    common::Failure open_file(const std::string& path) override {
        GError* error = nullptr;
        GText uri(g_filename_to_uri(path.c_str(), nullptr, &error));
        if (!uri) return take_error(error, "the path cannot be made an address");
        if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) return std::nullopt;
        return take_error(error, "no application opens this file");
    }

    // The call runs on a thread of its own and is waited for a moment only: a file manager that
    // does not answer must hold neither the caller nor a worker of the program.
    common::Failure show_item(const std::string& path) override {
        GError* error = nullptr;
        GText uri(g_filename_to_uri(path.c_str(), nullptr, &error));
        if (!uri) return take_error(error, "the path cannot be made an address");
        struct Call {
            std::mutex mutex;
            std::condition_variable done;
            bool answered = false;
            bool waited_out = false;
            common::Failure failure;
        };
        auto call = std::make_shared<Call>();
        auto finish = [call](common::Failure failure) {
            std::lock_guard lock(call->mutex);
            if (call->waited_out && failure)
                common::log_line("[apps] the file manager did not show the item: " + *failure);
            call->failure = std::move(failure);
            call->answered = true;
            call->done.notify_all();
        };
        try {
            start_detached_thread("show-item", [uri = std::string(uri.get()), finish] {
                GError* error = nullptr;
                GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
                if (!bus) return finish(take_error(error, "there is no session bus"));
                const gchar* uris[] = {uri.c_str(), nullptr};
                // The bus's own limit: a file manager started for the call may take a while.
                GVariant* reply = g_dbus_connection_call_sync(
                    bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
                if (!reply) return finish(take_error(error, "the file manager did not answer"));
                g_variant_unref(reply);
                finish(std::nullopt);
            });
        } catch (const std::exception& e) {
            return std::string("the file manager could not be asked: ") + e.what();
        }
        std::unique_lock lock(call->mutex);
        if (call->done.wait_for(lock, kShowItemPatience, [&] { return call->answered; })) return call->failure;
        call->waited_out = true;
        return std::nullopt;
    }
};

}  // namespace

AppCatalogue& app_catalogue() {
    static GioAppCatalogue catalogue;
    return catalogue;
}

AppLauncher& app_launcher() {
    static GioAppLauncher launcher;
    return launcher;
}

}  // namespace platform
