// The freedesktop form of a per-user URL-scheme handler: a desktop entry in the user's
// applications folder that names the scheme in MimeType, and the user's default handler for
// "x-scheme-handler/<scheme>" in mimeapps.list. Both files are written whole and atomically.

#include "platform/url_scheme.hpp"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/xdg.hpp"

namespace platform {

namespace {

namespace fs = std::filesystem;

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;
using GCharPtr = std::unique_ptr<gchar, decltype(&g_free)>;

constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kDefaultsGroup = "Default Applications";

std::string take_message(GError* error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

common::Failure write_key_file(GKeyFile* file, const fs::path& path) {
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file, &length, nullptr), &g_free);
    GError* error = nullptr;
    // Written to a temporary file in the same folder and renamed over the old one, so a reader
    // never sees half a file and a crash never leaves one.
    if (!g_file_set_contents_full(path.c_str(), data.get(), static_cast<gssize>(length), G_FILE_SET_CONTENTS_CONSISTENT,
                                  0644, &error))
        return "cannot write " + path.string() + ": " + take_message(error);
    return std::nullopt;
}

common::Failure write_desktop_entry(const UrlSchemeHandler& handler, const fs::path& file) {
    auto exec = desktop_exec(handler.executable, "%u");
    if (!exec) return "the executable's path cannot be used in a desktop entry";

    KeyFilePtr entry(g_key_file_new(), &g_key_file_unref);
    g_key_file_set_string(entry.get(), kEntryGroup, "Type", "Application");
    g_key_file_set_string(entry.get(), kEntryGroup, "Name", handler.name.c_str());
    // set_string applies the key file's own escapes (\\, \n, \s...) on top of the Exec quoting.
    g_key_file_set_string(entry.get(), kEntryGroup, "Exec", exec->c_str());
    g_key_file_set_boolean(entry.get(), kEntryGroup, "NoDisplay", TRUE);
    g_key_file_set_boolean(entry.get(), kEntryGroup, "Terminal", FALSE);
    std::vector<std::string> types;
    for (const auto& scheme : handler.schemes) types.push_back("x-scheme-handler/" + scheme);
    std::vector<const gchar*> type_ptrs;
    for (const auto& t : types) type_ptrs.push_back(t.c_str());
    g_key_file_set_string_list(entry.get(), kEntryGroup, "MimeType", type_ptrs.data(), type_ptrs.size());
    return write_key_file(entry.get(), file);
}

common::Failure set_default_handler(const UrlSchemeHandler& handler, fs::path file) {
    // A mimeapps.list kept as a link (for example into a dotfiles folder) is updated where it lives.
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        fs::path target = fs::canonical(file, ec);
        if (ec) return "cannot follow " + file.string() + ": " + ec.message();
        file = target;
    }

    KeyFilePtr list(g_key_file_new(), &g_key_file_unref);
    GError* error = nullptr;
    const auto keep = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!g_key_file_load_from_file(list.get(), file.c_str(), keep, &error)) {
        // A missing file is started afresh; one we cannot read or parse is the user's and is left
        // untouched rather than replaced by our single line.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            return "cannot read " + file.string() + ": " + take_message(error);
        g_clear_error(&error);
    }
    const std::string desktop_id = handler.app_id + ".desktop";
    for (const auto& scheme : handler.schemes) {
        const std::string key = "x-scheme-handler/" + scheme;
        const gchar* ids[] = {desktop_id.c_str()};
        g_key_file_set_string_list(list.get(), kDefaultsGroup, key.c_str(), ids, 1);
    }
    return write_key_file(list.get(), file);
}

bool is_valid_app_id(std::string_view id) {
    return !id.empty() && id.find('/') == std::string_view::npos && id != "." && id != ".." &&
           g_utf8_validate(id.data(), static_cast<gssize>(id.size()), nullptr);
}

}  // namespace

namespace {

// One argument of an Exec line in double quotes: inside them ", `, $ and \ take a backslash, and a
// literal '%' is "%%" everywhere in the line, quoted or not. Nullopt for text with a control
// character (it would end or corrupt the line) or that is not UTF-8.
std::optional<std::string> quote_exec_word(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::optional<std::string> quote_exec_argument(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    return quote_exec_word(path);
}

std::optional<std::string> desktop_exec(std::string_view program, std::string_view field_codes) {
    auto quoted = quote_exec_argument(program);
    if (!quoted) return std::nullopt;
    std::string line;
    if (program.find('%') != std::string_view::npos) {
        // GLib checks that an entry's program exists before it expands the field codes, so the
        // "%%" that a '%' in the program's path must be written as makes it refuse the entry. A
        // shell that runs a fixed script takes the path as an argument instead (its $0, which it
        // runs with the other arguments); the path is never read as shell code.
        line = "/bin/sh -c " + *quote_exec_word("exec \"$0\" \"$@\"") + " " + *quoted;
    } else {
        line = *quoted;
    }
    if (!field_codes.empty()) line += " " + std::string(field_codes);
    return line;
}

common::Failure register_url_scheme_handler(const UrlSchemeHandler& handler) {
    if (!is_valid_app_id(handler.app_id)) return "invalid application id";
    if (handler.schemes.empty()) return "no scheme to register";

    const fs::path applications = user_data_home() / "applications";
    const fs::path config = user_config_home();
    std::error_code ec;
    fs::create_directories(applications, ec);
    if (ec) return "cannot create " + applications.string() + ": " + ec.message();
    fs::create_directories(config, ec);
    if (ec) return "cannot create " + config.string() + ": " + ec.message();

    // The entry first: a default that names a missing entry would break the scheme for the user.
    if (auto error = write_desktop_entry(handler, applications / (handler.app_id + ".desktop"))) return error;
    return set_default_handler(handler, config / "mimeapps.list");
}

}  // namespace platform
