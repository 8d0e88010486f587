#include "shell/page_flush.hpp"

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <memory>
#include <string>

#include "common/log.hpp"

namespace shell {

namespace {

// The page's flush function comes from the host object's script; a page without it (not loaded
// yet, another origin) has nothing to flush. It answers true, or a text saying what is unsaved.
constexpr const char* kFlushScript =
    "const flush = window.__PIVRA_HOST_FLUSH__;"
    "if (typeof flush !== 'function') return true;"
    "const answer = await flush();"
    "return typeof answer === 'string' ? answer : true;";

struct FlushWait {
    std::size_t pending = 0;
    bool finished = false;
    guint timer = 0;
    std::string unsaved;
    std::function<void(std::string)> done;

    void finish() {
        if (finished) return;
        finished = true;
        if (timer != 0) g_source_remove(timer);
        timer = 0;
        auto callback = std::move(done);
        callback(std::move(unsaved));
    }
};

struct PageCall {
    std::shared_ptr<FlushWait> wait;
};

void page_answered(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PageCall> call(static_cast<PageCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (value) {
        if (jsc_value_is_string(value) && !call->wait->finished) {
            char* text = jsc_value_to_string(value);
            if (text && *text) {
                if (!call->wait->unsaved.empty()) call->wait->unsaved += ' ';
                call->wait->unsaved += text;
            }
            g_free(text);
        }
        g_object_unref(value);
    }
    if (error) {
        common::log_line(std::string("page flush failed: ") + error->message);
        g_error_free(error);
    }
    if (--call->wait->pending == 0) call->wait->finish();
}

}  // namespace

void flush_pages(const std::vector<WebKitWebView*>& views, std::chrono::milliseconds limit,
                 std::function<void(std::string unsaved)> done) {
    auto wait = std::make_shared<FlushWait>();
    wait->done = std::move(done);
    wait->pending = views.size();
    if (views.empty()) {
        wait->finish();
        return;
    }
    auto* held = new std::shared_ptr<FlushWait>(wait);
    wait->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
            auto& waiting = *static_cast<std::shared_ptr<FlushWait>*>(data);
            waiting->timer = 0;  // this source ends by returning REMOVE
            if (!waiting->finished) common::log_line("pages did not finish flushing in time");
            waiting->finish();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<FlushWait>*>(data); });
    for (WebKitWebView* view : views) {
        webkit_web_view_call_async_javascript_function(view, kFlushScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                       &page_answered, new PageCall{wait});
    }
}

void on_exit_signals(std::function<void()> on_signal) {
    auto* handler = new std::function<void()>(std::move(on_signal));  // lives as long as the process
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_CONTINUE;
            },
            handler);
    }
}

}  // namespace shell
