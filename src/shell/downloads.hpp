#pragma once
// Where a download of the page lands. The suggested name can come from note data that arrived from
// another device, so it is never trusted as a path: only a clean base name is kept, the file goes
// into the download folder, and an existing file is never replaced.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The last segment of the suggested name (after "/" or "\"), without control characters and
// without leading dots or blanks, cut to at most 255 bytes at a character boundary with its
// extension kept; "download" when nothing is left.
std::string clean_download_name(std::string_view suggested);

// "name (n).ext" for n > 0 ("name (n)" without an extension), kept within 255 bytes.
std::string numbered_download_name(std::string_view clean_name, int n);

struct ClaimedFile {
    std::filesystem::path path;  // empty when no file could be made
    std::string error;
};

// Makes a new, empty file for the download in the folder (mode 0600, never through a link and
// never over an existing file), numbering the name until one is free.
ClaimedFile claim_download_file(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace shell
