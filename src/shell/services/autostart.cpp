#include "shell/services/autostart.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/process.hpp"
#include "platform/url_scheme.hpp"
#include "platform/xdg.hpp"
#include "shell/services/services.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

std::string file_name_for(const std::string& name) {
    std::string out;
    for (char c : name) out += (c == '/' || c == '\0') ? '_' : c;
    return out + ".desktop";
}

bool has_control_characters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A value as a key file holds it: its own escape is \\ (the Exec line's quoting brings backslashes;
// control characters never reach here).
std::string key_file_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string failure_text(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

AutostartEntry::AutostartEntry(fs::path folder, std::string name, fs::path executable)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      executable_(std::move(executable)),
      file_(folder_ / file_name_for(name_)) {}

common::Failure AutostartEntry::enable() const {
    const auto exec = platform::desktop_exec(executable_.string(), "");
    if (!exec || has_control_characters(name_)) return "the program's path cannot be written into a desktop entry";

    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        fs::create_directories(folder_, ec);
        if (ec) return "cannot create " + folder_.string() + ": " + ec.message();
        ::chmod(folder_.c_str(), 0700);
    }

    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        name_ +
        "\n"
        "Exec=" +
        key_file_value(*exec) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";

    // Written beside the entry and renamed over it: a session that starts meanwhile reads the old
    // entry or the new one, never a part.
    std::string temporary = (folder_ / ("." + file_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure_text("cannot write", file_);
    bool ok = ::fchmod(fd, 0644) == 0;
    std::string_view rest = entry;
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ok && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    if (!ok) errno = saved;
    if (!ok || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        std::string error = failure_text("cannot write", file_);
        ::unlink(temporary.c_str());
        return error;
    }
    return std::nullopt;
}

common::Failure AutostartEntry::disable() const {
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return failure_text("cannot remove", file_);
    return std::nullopt;
}

bool AutostartEntry::is_enabled() const {
    std::ifstream in(file_);
    if (!in) return false;
    // The desktop's own start-up settings switch an entry off in place rather than delete it.
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

namespace {

class AutostartService final : public Service {
public:
    std::string_view name() const override { return "autostart"; }

    void start(App& app) override {
        entry_ = std::make_unique<AutostartEntry>(platform::user_config_home() / "autostart",
                                                  app.context().config.product_name, platform::executable_path());
    }

    bool handle(App&, std::string_view command, Request& request) override {
        if (command == "is_enabled") {
            answer(request, success(entry_->is_enabled()));
            return true;
        }
        std::optional<std::string> error;
        if (command == "enable")
            error = entry_->enable();
        else if (command == "disable")
            error = entry_->disable();
        else
            return false;
        answer(request, error ? failure(*error) : success());
        return true;
    }

private:
    std::unique_ptr<AutostartEntry> entry_;
};

}  // namespace

std::unique_ptr<Service> make_autostart_service() { return std::make_unique<AutostartService>(); }

}  // namespace shell
