#pragma once
// The updater's network: the feed's reply and the update's download, over libcurl.
//
// Only https (with the certificate checked) is used, and plain http only to this machine's
// loopback addresses (tests, local runs); every redirect is held to the same rule before it is
// followed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace shell::updater {

struct Limits {
    std::size_t reply_bytes = 64 * 1024;
    std::chrono::milliseconds reply_time{30'000};
    std::uint64_t download_bytes = 512ull * 1024 * 1024;
    // A download that receives nothing for this long has stalled. Connecting has as long.
    std::chrono::seconds stall{30};
    // The whole download, redirects included, however steadily the bytes come: a server that
    // sends a byte now and then would otherwise keep it, and every later download, waiting for
    // ever. 512 MiB in this time is 290 KiB a second.
    std::chrono::milliseconds download_time{30 * 60 * 1000};
};

// "30 minutes", "2 s": a limit as the errors name it.
std::string duration_text(std::chrono::milliseconds duration);

using Headers = std::vector<std::pair<std::string, std::string>>;

// Whether a host (as written in an address) is a loopback address of this machine.
bool is_loopback_host(std::string_view host);

// Throws UpdateError when the address may not be asked: not http or https, or plain http to a
// host that is not loopback. `redirect` picks the texts for an address a server redirected to.
void check_address(const std::string& url, bool redirect);

struct Reply {
    long status = 0;
    std::string body;
};

// One GET of the feed, redirects followed, the body at most limits.reply_bytes within
// limits.reply_time. Throws UpdateError.
Reply fetch_reply(const std::string& url, const Headers& headers, const Limits& limits);

struct DownloadSink {
    // The length the server announced, when it did; called once, before any data.
    std::function<void(std::optional<std::uint64_t>)> started;
    // Each piece as it arrives; throws to end the download with that error.
    std::function<void(std::span<const unsigned char>)> data;
};

// Downloads the file at url into the sink, at most limits.download_bytes, ended when it stalls or
// when limits.download_time has passed.
// Throws UpdateError.
void download(const std::string& url, const Limits& limits, DownloadSink& sink);

}  // namespace shell::updater
