#pragma once
// The installed applications (the desktop's application entries), their pictures, and starting
// programs and opening files, as the product code sees them.
//
// An application is named by its desktop-file id ("org.example.App.desktop") everywhere: in the
// application list, the application pictures, launching and a window's identity. Values from the
// page stay data here: an id is only ever looked up among the installed entries, a path only ever
// reaches a program as one argument, and nothing goes through a shell.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"

namespace platform {

struct AppEntry {
    std::string id;           // the desktop-file id
    std::string name;         // the display name in the user's language
    std::string folded_name;  // the name case-folded, for ordering
    bool shown = false;       // meant for the user's menus (not hidden, shown in this desktop)
    std::string icon;         // the icon serialised: a theme name or an absolute file; "" without
    std::string program;      // the program the entry starts (its Exec line's first word)
    std::string try_program;  // the program whose presence the entry requires (TryExec)
    std::string startup_wm_class;
};

class AppCatalogue {
public:
    virtual ~AppCatalogue() = default;

    // Every installed entry, each id once (the user's own entry wins over the system's), in no
    // particular order. Kept between calls and read again once the installed entries changed.
    // Any thread.
    virtual std::shared_ptr<const std::vector<AppEntry>> entries() = 0;

    // The id of the default application for a content type ("image/jpeg", "inode/directory"); ""
    // when there is none.
    virtual std::string default_for_type(const std::string& content_type) = 0;

    // The content type of an existing file or folder, from its name and contents; "" when unknown.
    virtual std::string content_type_of(const std::string& path) = 0;

    // The serialised icon of a content type.
    virtual std::string icon_of_type(const std::string& content_type) = 0;
};

class AppLauncher {
public:
    virtual ~AppLauncher() = default;

    // Starts an installed entry, handing it the files or folders given (absolute paths); its Exec
    // line is expanded without a shell.
    virtual common::Failure launch_entry(const std::string& id, const std::vector<std::string>& paths) = 0;

    // Starts an executable file with no arguments, in its own folder and a session of its own; it
    // is not waited for and leaves no zombie behind.
    virtual common::Failure start_program(const std::string& path) = 0;

    // Opens a file or folder with the default application for its type.
    virtual common::Failure open_file(const std::string& path) = 0;

    // Asks the desktop's file manager to show an item selected in its folder. Waits at most
    // kShowItemPatience: a file manager that has not answered by then keeps the request (it may be
    // starting for it) and the call answers no failure; a refusal that comes later is only logged.
    // The reason when there is no file manager or it refused in time.
    virtual common::Failure show_item(const std::string& path) = 0;
};

enum class IconFit {
    exactly,        // scaled to the size asked for
    largest_up_to,  // the largest picture the icon has that is no larger than the size asked for
};

// Icons to pictures. Any thread: the icon theme is asked on the main thread (the toolkit's theme
// belongs to it), and the picture is decoded on the calling thread, so a call from a worker never
// holds the main thread for longer than a look-up.
class IconRenderer {
public:
    virtual ~IconRenderer() = default;

    // The icon (as serialised in AppEntry::icon) as PNG bytes, square at `size` pixels by `fit`;
    // nothing when there is no such icon, its file is no regular file or larger than
    // kMaxIconFileBytes, its picture has more than kMaxIconPixels, or it cannot be decoded. The size
    // is read from the picture's header before anything is decoded, and the picture is always decoded
    // and encoded again: no file's bytes are passed on.
    virtual std::optional<std::string> png(const std::string& icon, int size, IconFit fit) = 0;
};

inline constexpr std::chrono::milliseconds kShowItemPatience{500};

inline constexpr long long kMaxIconFileBytes = 8LL * 1024 * 1024;
// 4096 x 4096: eight times the side of the largest icons that themes ship. A drawing (SVG) is
// drawn at the size asked for, whatever size it declares.
inline constexpr long long kMaxIconPixels = 4096LL * 4096;

// For hosts without a desktop: nothing is installed, nothing starts, there are no pictures.
class NoAppCatalogue final : public AppCatalogue {
public:
    std::shared_ptr<const std::vector<AppEntry>> entries() override {
        return std::make_shared<const std::vector<AppEntry>>();
    }
    std::string default_for_type(const std::string&) override { return {}; }
    std::string content_type_of(const std::string&) override { return {}; }
    std::string icon_of_type(const std::string&) override { return {}; }
};

class NoAppLauncher final : public AppLauncher {
public:
    common::Failure launch_entry(const std::string&, const std::vector<std::string>&) override { return none(); }
    common::Failure start_program(const std::string&) override { return none(); }
    common::Failure open_file(const std::string&) override { return none(); }
    common::Failure show_item(const std::string&) override { return none(); }

private:
    static std::string none() { return "there is no desktop to start programs on"; }
};

class NoIconRenderer final : public IconRenderer {
public:
    std::optional<std::string> png(const std::string&, int, IconFit) override { return std::nullopt; }
};

// The desktop's implementations, one for the whole process.
AppCatalogue& app_catalogue();
AppLauncher& app_launcher();
IconRenderer& icon_renderer();

}  // namespace platform
