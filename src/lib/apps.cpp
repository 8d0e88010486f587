#include "lib/apps.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "common/base64.hpp"
#include "common/text.hpp"
#include "lib/boot.hpp"
#include "lib/overlay_commands.hpp"
#include "platform/xdg.hpp"
#include "windows_taskbar/window_identity.hpp"

namespace pivra {

namespace {

constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
constexpr std::string_view kDesktopSuffix = ".desktop";
constexpr std::string_view kExe = ".exe";
constexpr std::string_view kLaunchLog = "[launch] ";

// A path from the page that can name a file: absolute, and without a NUL that would cut it short
// on its way to the system.
bool is_absolute_path(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string_view file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view without(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

bool same_name(std::string_view a, std::string_view b) {
    return !a.empty() && common::ascii_lower(a) == common::ascii_lower(b);
}

// A bare program name looked up on the search path. Only absolute folders of the path count: an
// empty or relative entry would mean the working directory, where anybody may have put anything.
std::string find_on_path(std::string_view name, std::string_view search_path) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return {};
    while (!search_path.empty()) {
        const auto colon = search_path.find(':');
        const std::string_view folder = search_path.substr(0, colon);
        search_path = colon == std::string_view::npos ? std::string_view() : search_path.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (is_executable_file(candidate)) return candidate;
    }
    return {};
}

std::string search_path() {
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

const platform::AppEntry* installed_entry(std::string_view id, const std::vector<platform::AppEntry>& installed) {
    if (id.empty()) return nullptr;
    for (const auto& entry : installed)
        if (entry.id == id) return &entry;
    return nullptr;
}

// The real files that the entries' programs are, in the entries' order, worked out once per
// reading of the catalogue: resolving every entry's program takes a few thousand system calls.
class ProgramIndex {
public:
    std::vector<std::pair<std::string, std::string>> files_of(
        const std::shared_ptr<const std::vector<platform::AppEntry>>& installed) {
        std::lock_guard lock(mutex_);
        if (installed != of_.lock() || !of_.lock()) {
            of_ = installed;
            files_.clear();
            const std::string path = search_path();
            const auto resolve = [&](const std::string& program) -> std::string {
                if (program.empty()) return {};
                const std::string found = program.front() == '/' ? program : find_on_path(program, path);
                return found.empty() ? std::string() : real_path(found);
            };
            for (const auto& entry : *installed)
                files_.emplace_back(resolve(entry.program), resolve(entry.try_program));
        }
        return files_;
    }

private:
    std::mutex mutex_;
    std::weak_ptr<const std::vector<platform::AppEntry>> of_;
    std::vector<std::pair<std::string, std::string>> files_;
};

std::string icon_of_executable(const std::string& path, platform::AppCatalogue& catalogue) {
    static ProgramIndex index;
    const auto installed = catalogue.entries();
    const auto files = index.files_of(installed);
    const std::string real = real_path(path);
    for (std::size_t i = 0; i < installed->size(); ++i) {
        const auto& entry = (*installed)[i];
        if (entry.icon.empty() || real.empty()) continue;
        if (files[i].first == real || files[i].second == real) return entry.icon;
    }
    // A program that an entry starts through a wrapper of another name, or that no entry starts:
    // the entry that bears the program's own name.
    for (std::string_view name : {file_name(path), file_name(real)}) {
        for (const auto& entry : *installed) {
            if (entry.icon.empty()) continue;
            if (same_name(without(entry.id, kDesktopSuffix), name) || same_name(entry.startup_wm_class, name))
                return entry.icon;
        }
    }
    return std::string(kGenericExecutableIcon);
}

std::string png_data_url(const std::string& png) {
    return std::string(kPngDataUrl) +
           common::base64_encode({reinterpret_cast<const unsigned char*>(png.data()), png.size()});
}

common::Json picture(const std::optional<std::string>& png) {
    if (!png) return nullptr;
    return png_data_url(*png);
}

}  // namespace

common::Json start_apps(const std::vector<platform::AppEntry>& installed) {
    std::vector<const platform::AppEntry*> shown;
    for (const auto& entry : installed)
        if (entry.shown && !entry.name.empty()) shown.push_back(&entry);
    std::sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) {
        return std::tie(a->folded_name, a->id) < std::tie(b->folded_name, b->id);
    });
    common::Json list = common::Json::array();
    for (const auto* entry : shown) list.push_back({{"name", entry->name}, {"appid", entry->id}});
    return list;
}

common::Json application_icon(const std::string& id, platform::AppCatalogue& catalogue, platform::IconRenderer& icons) {
    if (id.empty()) return nullptr;
    const auto installed = catalogue.entries();
    const auto* entry = installed_entry(id, *installed);
    if (!entry || entry->icon.empty()) return nullptr;
    return picture(icons.png(entry->icon, kApplicationIconSize, platform::IconFit::largest_up_to));
}

std::optional<std::string> icon_for_file(const std::string& path, platform::AppCatalogue& catalogue) {
    if (!is_absolute_path(path) || !exists(path)) return std::nullopt;
    if (is_executable_file(path)) return icon_of_executable(path, catalogue);
    std::string icon = catalogue.icon_of_type(catalogue.content_type_of(path));
    if (icon.empty()) return std::nullopt;
    return icon;
}

const std::vector<LaunchAlias> LAUNCH_ALIASES = {
    {.shell_target = "ms-settings:",
     .words = {"ms-settings:", "immersivecontrolpanel", "windows settings"},
     .names = {"settings", "systemsettings.exe"},
     .candidates = {"org.gnome.Settings.desktop", "gnome-control-center.desktop", "systemsettings.desktop",
                    "xfce-settings-manager.desktop", "cinnamon-settings.desktop", "mate-control-center.desktop",
                    "lxqt-config.desktop"}},
    // The security centre has no counterpart here: the row stays so that its names open nothing
    // rather than something else.
    {.shell_target = "windowsdefender:",
     .words = {"windowsdefender:", "windowsdefender", "windows security"},
     .names = {"windows security", "sechealthui.exe"}},
    {.shell_target = "ms-photos:",
     .words = {"ms-photos:", "photos"},
     .names = {"photos", "microsoft.photos.exe"},
     .handler_of = "image/jpeg"},
    {.shell_target = "ms-calculator:",
     .words = {"ms-calculator:", "calculator"},
     .names = {"calculator", "calc.exe"},
     .candidates = {"org.gnome.Calculator.desktop", "gnome-calculator.desktop", "org.kde.kcalc.desktop",
                    "galculator.desktop", "mate-calc.desktop", "qalculate-gtk.desktop", "xcalc.desktop"}},
    {.shell_target = "microsoft.windows.camera:",
     .words = {"microsoft.windowscamera", "camera"},
     .names = {"camera"},
     .candidates = {"org.gnome.Snapshot.desktop", "org.gnome.Cheese.desktop", "cheese.desktop",
                    "org.kde.kamoso.desktop", "guvcview.desktop"}},
    {.shell_target = "ms-paint:",
     .words = {"mspaint", "paint"},
     .names = {"paint"},
     .candidates = {"org.kde.kolourpaint.desktop", "com.github.PintaProject.Pinta.desktop", "pinta.desktop",
                    "com.github.maoschanz.drawing.desktop", "gimp.desktop"}},
    {.shell_target = "explorer.exe",
     .words = {"file explorer"},
     .names = {"explorer", "explorer.exe"},
     .handler_of = "inode/directory",
     .open_home = true},
};

LaunchPlan plan_launch(const LaunchRequest& request, platform::AppCatalogue& catalogue, const std::string& home,
                       std::string_view search_path) {
    LaunchPlan plan;
    const auto nothing = [&](std::string_view reason) {
        plan.reason = reason;
        return plan;
    };
    const auto entry = [&](std::string id, std::vector<std::string> paths = {}) {
        plan.kind = LaunchPlan::Kind::entry;
        plan.target = std::move(id);
        plan.paths = std::move(paths);
        return plan;
    };
    const auto program = [&](std::string path) {
        plan.kind = LaunchPlan::Kind::program;
        plan.target = std::move(path);
        return plan;
    };
    const auto installed = catalogue.entries();

    if (request.aumid && !request.aumid->empty()) {
        if (!installed_entry(*request.aumid, *installed)) return nothing("no installed application has that id");
        return entry(*request.aumid);
    }

    const std::string target = request.path && !request.path->empty() ? *request.path : request.process;
    // Whole names only: a folder or program that merely contains a well-known word is not that
    // program ("/usr/bin/mypaint" is no paint program of ours).
    const std::string process = common::ascii_lower(request.process);
    const std::string stem = common::ascii_lower(without(file_name(target), kExe));
    const std::string lower_target = common::ascii_lower(target);
    for (const auto& row : LAUNCH_ALIASES) {
        const auto is_one_of = [](const std::string& name, const std::vector<std::string_view>& list) {
            return std::find(list.begin(), list.end(), name) != list.end();
        };
        const bool matches = is_one_of(process, row.words) || is_one_of(process, row.names) ||
                             is_one_of(stem, row.words) || is_one_of(stem, row.names) ||
                             lower_target == row.shell_target;
        if (!matches) continue;
        for (std::string_view id : row.candidates)
            if (installed_entry(id, *installed)) return entry(std::string(id));
        if (!row.handler_of.empty()) {
            std::string handler = catalogue.default_for_type(std::string(row.handler_of));
            if (!handler.empty()) return row.open_home ? entry(std::move(handler), {home}) : entry(std::move(handler));
        }
        return nothing("no installed program stands for that name");
    }

    if (target.empty()) return nothing("there is nothing to start");
    if (target.find('\0') != std::string::npos) return nothing("the name holds a NUL");
    if (target.find('/') != std::string::npos) {
        if (target.front() != '/') return nothing("a relative path is refused");
        if (is_executable_file(target)) return program(target);
        plan.kind = LaunchPlan::Kind::file;
        plan.target = target;
        return plan;
    }

    // A bare name: an installed entry by its id or by the program it starts, else a program on the
    // search path.
    const std::string_view name = target;
    for (std::string_view candidate : {name, without(name, kExe)}) {
        for (const auto& e : *installed)
            if (e.id == candidate || without(e.id, kDesktopSuffix) == candidate) return entry(e.id);
        for (const auto& e : *installed)
            if (!e.program.empty() && file_name(e.program) == candidate) return entry(e.id);
    }
    for (std::string_view candidate : {name, without(name, kExe)})
        if (std::string found = find_on_path(candidate, search_path); !found.empty()) return program(found);
    return nothing("no installed application or program has that name");
}

common::Failure carry_out(const LaunchPlan& plan, platform::AppLauncher& launcher) {
    using Kind = LaunchPlan::Kind;
    const auto without_detail = [](common::Failure failure, std::string_view what) -> common::Failure {
        // The system's text may quote the path; the line says only what failed.
        if (!failure) return std::nullopt;
        return std::string(what);
    };
    switch (plan.kind) {
        case Kind::nothing:
            return std::string(plan.reason);
        case Kind::entry:
            return without_detail(launcher.launch_entry(plan.target, plan.paths),
                                  "the application could not be started");
        case Kind::program:
            return without_detail(launcher.start_program(plan.target), "the program could not be started");
        case Kind::file:
            return without_detail(launcher.open_file(plan.target), "no application opened the file");
    }
    return std::nullopt;
}

common::Failure open_file_location(const std::string& path, platform::AppCatalogue& catalogue,
                                   platform::AppLauncher& launcher) {
    if (!is_absolute_path(path)) return std::string("the path is not absolute");
    const common::Failure shown = launcher.show_item(path);
    if (!shown) return std::nullopt;
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = "/";
    const std::string handler = catalogue.default_for_type("inode/directory");
    if (handler.empty()) return "no file manager could be started: " + *shown;
    return launcher.launch_entry(handler, {folder});
}

std::string_view performance_tier(std::uint32_t ram_gb, std::uint32_t cpu_cores) {
    if (ram_gb >= 16 && cpu_cores >= 8) return "high";
    if (ram_gb >= 8 && cpu_cores >= 4) return "medium";
    return "low";
}

std::uint32_t gigabytes(std::uint64_t bytes) {
    // The default rounding mode takes a half to the even neighbour.
    const double gib = std::nearbyint(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return gib >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(gib);
}

shell::Outcome hardware_capability(const platform::Reading<std::uint64_t>& memory,
                                   const platform::Reading<std::uint32_t>& processors) {
    // A machine we cannot measure is not graded: no figures are made up.
    if (const auto* error = std::get_if<std::string>(&memory)) return failure(*error);
    if (const auto* error = std::get_if<std::string>(&processors)) return failure(*error);
    const std::uint32_t ram_gb = gigabytes(std::get<std::uint64_t>(memory));
    const std::uint32_t cpu_cores = std::get<std::uint32_t>(processors);
    const std::string_view tier = performance_tier(ram_gb, cpu_cores);
    return success({{"meets_offline_minimum", tier != "low"},
                    {"performance_tier", tier},
                    {"cpu_cores", cpu_cores},
                    {"ram_gb", ram_gb}});
}

namespace {

void launch_application(const LaunchRequest& request, Host& app) {
    const std::string home = platform::user_home().string();
    LaunchPlan plan = plan_launch(request, app.app_catalogue(), home, search_path());
    // Starting may wait for the program's first steps (the exec of a large binary, the bus):
    // never on the main thread.
    app.spawn([plan = std::move(plan)](Host& worker) {
        if (const auto failure = carry_out(plan, worker.app_launcher())) worker.log(std::string(kLaunchLog) + *failure);
    });
}

// Answered when the dialog closes; nothing waits for it meanwhile. The overlay lies over every
// other window and is raised again whenever it takes input; while the dialog is open a raise hold
// keeps it below the dialog.
void select_executable_file(Host& app, Later later) {
    shell::Window* main = app.main_window();
    screen::RaiseHold& raise_hold = app.interaction_state().raise_hold;
    (void)bring_pivra_to_top(main, WINDOW_REVEALED, raise_hold);
    auto hold = raise_hold.hold();
    app.choose_executable(
        main ? main->native_handle() : 0, [later, hold](Host& host, std::optional<std::string> path) mutable {
            hold.release();
            // Over everything again, and the keyboard's, whatever the outcome.
            (void)bring_pivra_to_top(host.main_window(), WINDOW_REVEALED, host.interaction_state().raise_hold);
            later.resolve(path ? common::Json(*path) : common::Json(nullptr));
        });
}

const Command kAppCommands[] = {
    {"get_start_apps", Runs::sync,
     [](Arguments& a) { return success(start_apps(*a.app().app_catalogue().entries())); }},
    // Pictures are decoded on the worker: an icon's file may be anything, and its decoding must
    // never hold the main thread (the renderer asks the icon theme there, briefly).
    {"get_uwp_icon", Runs::async,
     [](Arguments& a) {
         const std::string id = a.text("aumid");
         return success(application_icon(id, a.app().app_catalogue(), a.app().icon_renderer()));
     }},
    {"get_process_icon", Runs::async,
     [](Arguments& a) {
         const std::string path = a.text("path");
         const auto icon = icon_for_file(path, a.app().app_catalogue());
         if (!icon) return success();
         return success(picture(a.app().icon_renderer().png(*icon, kFileIconSize, platform::IconFit::exactly)));
     }},
    {"launch_application", Runs::sync,
     [](Arguments& a) {
         LaunchRequest request;
         request.process = a.text("process");
         request.path = a.optional_text("path");
         request.aumid = a.optional_text("aumid");
         launch_application(request, a.app());
         return success();
     }},
    // On a worker: the file manager is asked over the session bus, which may be slow to answer.
    {"open_file_location", Runs::async,
     [](Arguments& a) {
         const std::string path = a.text("path");
         const auto error = open_file_location(path, a.app().app_catalogue(), a.app().app_launcher());
         return error ? failure(*error) : success();
     }},
    {"select_executable_file", Runs::sync, [](Arguments& a, Later later) { select_executable_file(a.app(), later); }},
    {"detect_hardware_capability", Runs::sync,
     [](Arguments&) { return hardware_capability(platform::installed_memory(), platform::online_processors()); }},
    {"diagnose_app_entry", Runs::sync,
     [](Arguments& a) {
         const auto handle = a.window_handle("hwnd");
         return success(windows_taskbar::diagnose_app_entry(handle, a.app().window_system(), a.app().app_catalogue()));
     }},
};

}  // namespace

std::span<const Command> app_commands() { return kAppCommands; }

}  // namespace pivra
