#include "shell/services/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "common/log.hpp"
#include "platform/xdg.hpp"
#include "shell/serial_queue.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

std::string escape_glob(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool is_file_command(std::string_view command) {
    return command == "exists" || command == "mkdir" || command == "read_text_file" || command == "write_text_file";
}

std::string system_error(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

FileScope::FileScope(PathScope rules, Folders folders) : rules_(std::move(rules)), folders_(std::move(folders)) {}

const fs::path* FileScope::base_folder(std::string_view base_directory) const {
    static const std::map<std::string, std::string, std::less<>> variables = {
        {"AppLocalData", "$APPLOCALDATA"}, {"AppData", "$APPDATA"}, {"AppConfig", "$APPCONFIG"},
        {"AppCache", "$APPCACHE"},         {"AppLog", "$APPLOG"},
    };
    auto variable = variables.find(base_directory);
    if (variable == variables.end()) return nullptr;
    auto folder = folders_.find(variable->second);
    return folder == folders_.end() ? nullptr : &folder->second;
}

bool FileScope::matches(const std::vector<std::string>& patterns, const std::string& canonical) const {
    for (const std::string& pattern : patterns) {
        const auto end = pattern.find('/');
        const std::string_view variable = std::string_view(pattern).substr(0, end);
        auto folder = folders_.find(variable);
        if (folder == folders_.end()) continue;
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(folder->second, ec);
        if (ec) continue;
        const std::string expanded =
            escape_glob(root.string()) + (end == std::string::npos ? std::string() : pattern.substr(end));
        if (glob_match(expanded, canonical)) return true;
    }
    return false;
}

std::variant<fs::path, std::string> FileScope::resolve(const std::string& path, const fs::path* base) const {
    const fs::path given(path);
    const fs::path full = !base ? given : path.empty() ? *base : *base / given;
    const std::string refusal = std::string(kForbiddenPath) + full.string();

    if (path.find('\0') != std::string::npos || !full.is_absolute()) return refusal;
    for (const fs::path& part : given)
        if (part == "..") return refusal;

    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(full, ec);
    if (ec) return refusal;
    // The part that exists is free of links now; a link found below it points nowhere yet.
    fs::path prefix;
    for (const fs::path& part : canonical) {
        prefix /= part;
        const fs::file_status status = fs::symlink_status(prefix, ec);
        if (fs::is_symlink(status)) return refusal;
        if (!fs::exists(status)) break;
    }

    const std::string text = canonical.string();
    if (matches(rules_.deny, text) || !matches(rules_.allow, text)) return refusal;
    return canonical;
}

namespace {

Outcome make_folder(const fs::path& path, bool recursive) {
    if (!recursive) {
        if (::mkdir(path.c_str(), 0700) != 0) return failure(system_error("cannot create the folder", path));
        return success();
    }
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) continue;
        struct stat st;
        if (errno != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return failure(system_error("cannot create the folder", prefix));
    }
    return success();
}

Outcome read_text(const fs::path& path) {
    // Opened without blocking and checked on the open file: a FIFO, a device or a socket put in
    // place of a file is refused at once instead of waiting for a writer that may never come, and
    // nothing can be swapped in between a check and the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failure(system_error("cannot read", path));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure("cannot read " + path.string() + ": not a file");
    }
    std::string text;
    if (st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Outcome error = failure(system_error("cannot read", path));
            ::close(fd);
            return error;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return success(Json(std::move(text)));
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Outcome write_text(const fs::path& path, std::string_view data) {
    if (!path.has_filename()) return failure("cannot write " + path.string() + ": not a file name");
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure(system_error("cannot write", path));
    const bool written = write_all(fd, data) && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = written ? errno : saved;
        ::unlink(temporary.c_str());
        errno = error;
        return failure(system_error("cannot write", path));
    }
    return success();
}

// The name write_text gives its temporary file: "." + the file's name + "." + six characters
// that mkostemp picks from letters and digits.
bool is_temporary_name(std::string_view name) {
    constexpr std::size_t kRandom = 6;
    if (name.size() < 1 + 1 + 1 + kRandom || name.front() != '.') return false;
    if (name[name.size() - kRandom - 1] != '.') return false;
    for (char c : name.substr(name.size() - kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Removes our temporaries in the open folder `dir` and in the folders below it, down to `depth`.
// Nothing is followed: a link is never entered, and a link with a temporary's name is removed as
// the link it is. Only regular files of this user go.
int remove_temporaries_in(int dir, int depth) {
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    const uid_t own = ::getuid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // The web view's profile is never written by this service.
            if (depth <= 0 || name == kWebProfileFolder) continue;
            const int below = ::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below >= 0) removed += remove_temporaries_in(below, depth - 1);
        } else if (S_ISREG(st.st_mode) && st.st_uid == own && is_temporary_name(name)) {
            if (::unlinkat(dir, entry->d_name, 0) == 0) ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

}  // namespace

int remove_interrupted_saves(const fs::path& folder) {
    constexpr int kDepth = 8;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return dir < 0 ? 0 : remove_temporaries_in(dir, kDepth);
}

Outcome call_file_command(const FileScope& scope, std::string_view command, const Payload& args) {
    if (!is_file_command(command)) return failure("Command plugin:fs|" + std::string(command) + " not found");

    return with_arguments(command, args, [&](ArgumentReader& a) {
        const std::string path = a.text("path");
        const ArgsJson* options = a.optional_object("options");
        const fs::path* base = nullptr;
        bool recursive = false;
        if (options) {
            if (auto name = options->find("baseDir"); name != options->end() && !name->is_null()) {
                if (!name->is_string()) a.fail("options", "baseDir must be a string");
                base = scope.base_folder(name->get_ref<const std::string&>());
                if (!base) a.fail("options", "unknown base directory " + name->get<std::string>());
            }
            auto flag = options->find("recursive");
            recursive = flag != options->end() && flag->is_boolean() && flag->get<bool>();
        }

        auto resolved = scope.resolve(path, base);
        if (auto* refusal = std::get_if<std::string>(&resolved)) return failure(*refusal);
        const fs::path& target = std::get<fs::path>(resolved);

        if (command == "exists") {
            std::error_code ec;
            return success(fs::exists(fs::symlink_status(target, ec)));
        }
        if (command == "mkdir") return make_folder(target, recursive);
        if (command == "read_text_file") return read_text(target);
        return write_text(target, a.text("data"));
    });
}

namespace {

// Calls run one after another on a worker, in the order they came: a read never holds the main
// thread, and a write and the read after it keep their order. The first task clears what saves
// that were cut off left behind, before any new save can make a temporary of its own.
class FileService final : public Service {
public:
    std::string_view name() const override { return "fs"; }

    void start(App& app) override {
        const std::string& id = app.context().config.identifier;
        FileScope::Folders folders = {
            {"$APPLOCALDATA", app.data_dir()},
            {"$APPDATA", app.data_dir()},
            {"$APPCONFIG", platform::user_config_home() / id},
            {"$APPCACHE", platform::user_cache_home() / id},
            {"$APPLOG", platform::user_state_home() / id},
        };
        std::set<fs::path> roots;
        for (const auto& [variable, folder] : folders) roots.insert(folder);
        const GrantTable* grants = grant_table(app.context());
        scope_ = std::make_shared<const FileScope>(grants ? grants->file_scope() : PathScope{}, std::move(folders));
        queue_ = std::make_shared<SerialQueue>([&app](std::function<void()> task) { app.spawn(std::move(task)); });
        queue_->push([roots = std::move(roots)] {
            int removed = 0;
            for (const fs::path& root : roots) removed += remove_interrupted_saves(root);
            if (removed > 0)
                common::log_line("[fs] removed " + std::to_string(removed) + " temporary files of interrupted saves");
        });
    }

    bool handle(App&, std::string_view command, Request& request) override {
        if (!is_file_command(command)) return false;
        queue_->push([scope = scope_, command = std::string(command), payload = std::move(request.payload),
                      reply = request.reply] {
            const Outcome outcome = call_file_command(*scope, command, payload);
            if (outcome.ok)
                reply->resolve(outcome.value);
            else
                reply->reject(outcome.value);
        });
        return true;
    }

private:
    std::shared_ptr<const FileScope> scope_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace

std::unique_ptr<Service> make_file_service() { return std::make_unique<FileService>(); }

}  // namespace shell
