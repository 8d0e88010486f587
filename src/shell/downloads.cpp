#include "shell/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The longest prefix of at most `limit` bytes that does not split a UTF-8 sequence.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

// Splits "name.ext" into "name" and ".ext"; a name without a dot after its first character has
// no extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// Stem and extension joined within the byte limit; the stem gives way first.
std::string fit(std::string_view stem, std::string_view suffix, std::string_view extension) {
    if (extension.size() + suffix.size() >= kMaxNameBytes) extension = {};
    const std::size_t room = kMaxNameBytes - extension.size() - suffix.size();
    std::string out(cut_at_character(stem, room));
    out += suffix;
    out += extension;
    return out;
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested = suggested.substr(slash + 1);
    std::string kept;
    kept.reserve(suggested.size());
    for (char ch : suggested) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) continue;
        if (kept.empty() && (c == '.' || c == ' ')) continue;
        kept.push_back(ch);
    }
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    if (kept.empty()) return "download";
    const auto [stem, extension] = split_extension(kept);
    return fit(stem, {}, extension);
}

std::string numbered_download_name(std::string_view clean_name, int n) {
    if (n <= 0) return std::string(clean_name);
    const auto [stem, extension] = split_extension(clean_name);
    return fit(stem, " (" + std::to_string(n) + ")", extension);
}

ClaimedFile claim_download_file(const std::filesystem::path& folder, std::string_view suggested) {
    const std::string name = clean_download_name(suggested);
    for (int n = 0; n < 10000; ++n) {
        std::filesystem::path path = folder / numbered_download_name(name, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return {std::move(path), {}};
        }
        if (errno != EEXIST) return {{}, std::strerror(errno)};
    }
    return {{}, "no free file name"};
}

}  // namespace shell
