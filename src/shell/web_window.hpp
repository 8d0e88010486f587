#pragma once
// The GTK + WebKitGTK implementation of a shell window. Internal to the shell.

#include <functional>
#include <memory>
#include <string>

#include "shell/context.hpp"
#include "shell/ipc.hpp"
#include "shell/screen_below.hpp"
#include "shell/window.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

struct WebWindowHooks {
    // A message from the page's command channel: the address of the document in the main frame,
    // the message's text, and the function that answers it with a JSON text. Called on the main
    // thread; the answer must be called there too.
    std::function<void(std::string_view page_uri, std::string_view message, std::function<void(std::string)> answer)>
        on_message;
    // The page started loading a new document (its listeners are gone).
    std::function<void()> on_load_started;
    // The web view asked to close (automation ending its session).
    std::function<void()> on_close;
    // The user asked, by a click on a link or for a new window, for an address outside the program.
    std::function<void(const std::string& address)> open_external;
};

struct WebWindowOptions {
    WindowConfig config;
    std::string token;        // per-process secret that the page's channel must present
    bool automation = false;  // let a WebDriver session control this view
    bool console_to_stdout = false;
    const unsigned char* icon_png = nullptr;
    std::size_t icon_png_size = 0;
    // Where a transparent window keeps what it covers of the screen when no compositing manager
    // runs (see overlay_paint.cpp); none: the window is painted as any other.
    std::shared_ptr<ScreenBelow> screen_below;
};

class WebWindow : public Window {
public:
    virtual void evaluate_script(const std::string& script) = 0;
    virtual void load() = 0;
    virtual WebKitWebView* web_view() = 0;
};

std::unique_ptr<WebWindow> create_web_window(WebKitWebContext* web_context, WebWindowOptions options,
                                             WebWindowHooks hooks);

}  // namespace shell
