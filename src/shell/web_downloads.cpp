#include "shell/web_downloads.hpp"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "common/log.hpp"
#include "platform/xdg.hpp"
#include "shell/downloads.hpp"

namespace shell {

namespace {

using Emit = std::function<void(std::string, common::Json)>;

std::filesystem::path download_folder() {
    if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg) return xdg;
    std::filesystem::path folder = platform::user_home() / "Downloads";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// What one download carries from its start to its end.
struct Transfer {
    Emit emit;
    std::string suggested_name;
    std::filesystem::path path;
    bool failed = false;
};

Transfer* transfer_of(WebKitDownload* download) {
    return static_cast<Transfer*>(g_object_get_data(G_OBJECT(download), "pivra-transfer"));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Transfer* transfer = transfer_of(download);
    if (!transfer) return FALSE;
    transfer->suggested_name = suggested ? suggested : "";
    ClaimedFile file = claim_download_file(download_folder(), transfer->suggested_name);
    if (file.path.empty()) {
        transfer->failed = true;
        transfer->emit("download://failed", {{"suggested_name", transfer->suggested_name}, {"error", file.error}});
        webkit_download_cancel(download);
        return TRUE;
    }
    transfer->path = std::move(file.path);
    gchar* uri = g_filename_to_uri(transfer->path.c_str(), nullptr, nullptr);
    // The file is ours, made empty a moment ago: the download writes into it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Transfer* transfer = transfer_of(download);
    if (!transfer || transfer->failed) return;
    transfer->failed = true;
    if (!transfer->path.empty()) g_remove(transfer->path.c_str());
    const std::string reason = error && error->message ? error->message : "download failed";
    common::log_line("[shell] a download failed: " + reason);
    transfer->emit("download://failed", {{"suggested_name", transfer->suggested_name}, {"error", reason}});
}

void on_finished(WebKitDownload* download, gpointer) {
    Transfer* transfer = transfer_of(download);
    if (!transfer || transfer->failed || transfer->path.empty()) return;
    // The engine writes beside the file and moves its work into place at the end, with the
    // process's default mode; what the page saved stays the user's alone.
    g_chmod(transfer->path.c_str(), 0600);
    transfer->emit("download://finished",
                   {{"suggested_name", transfer->suggested_name}, {"file_name", transfer->path.filename().string()}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* transfer = new Transfer{*static_cast<Emit*>(data), {}, {}, false};
    g_object_set_data_full(G_OBJECT(download), "pivra-transfer", transfer,
                           [](gpointer p) { delete static_cast<Transfer*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(&on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(&on_finished), nullptr);
}

}  // namespace

void save_downloads(WebKitWebContext* web_context, Emit emit) {
    auto* shared = new Emit(std::move(emit));  // lives as long as the context, which is the program's
    g_signal_connect(web_context, "download-started", G_CALLBACK(&on_download_started), shared);
}

}  // namespace shell
