#pragma once
// The web interface's files, compiled into the executable and looked up by path.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The table of embedded files. Keys are paths with a leading "/" ("/index.html").
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // The whole decompressed file, or nothing when no file has that key.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual std::vector<std::string_view> keys() const = 0;
    // "'sha256-…'" for every script; kept for a content-security policy, which we do not set.
    virtual std::span<const std::string_view> script_hashes() const = 0;
};

// What the asset protocol answers for one request path.
struct ResolvedAsset {
    std::string key;           // the key that matched, e.g. "/index.html"
    std::string body;          // the file, pages with invalid UTF-8 replaced
    std::string content_type;  // "text/html", "text/javascript", …
};

// Resolves a request path with the fall-backs path, path + ".html", path + "/index.html",
// "index.html". Answers nothing only when even the page shell is missing.
std::optional<ResolvedAsset> resolve_asset(const AssetProvider& assets, std::string_view request_path);

// The content type for a key, from its extension ("application/octet-stream" when unknown).
std::string_view content_type_for(std::string_view key);

}  // namespace shell
