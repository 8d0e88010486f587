#pragma once
// The updater without the shell: checks the feed, downloads and verifies a release into a staging
// file, installs it. The service (updater.cpp) runs it on its threads; tests and the replacement
// probe use it directly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "shell/services/updater_feed.hpp"
#include "shell/services/updater_fetch.hpp"
#include "shell/services/updater_install.hpp"
#include "shell/services/updater_signature.hpp"

namespace shell::updater {

struct Settings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of minisign's public key file
    std::string current_version;
    std::string target = "linux";
    std::string arch = std::string(build_machine());
    std::filesystem::path executable;  // the file an install replaces
    Limits limits;
};

// The events of one download on the page's event name, in order: {event: "Started", data:
// {contentLength}} (contentLength absent without a length), {event: "Progress", data:
// {chunkLength}} at most once per interval, their sum exactly the bytes received, then
// {event: "Finished"}.
class ProgressEvents {
public:
    using Emit = std::function<void(common::Json)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit ProgressEvents(Emit emit, std::chrono::milliseconds interval = std::chrono::milliseconds(50),
                            Clock clock = &std::chrono::steady_clock::now);
    void started(std::optional<std::uint64_t> length);
    void received(std::uint64_t bytes);
    void finished();

private:
    void flush();

    Emit emit_;
    std::chrono::milliseconds interval_;
    Clock clock_;
    std::chrono::steady_clock::time_point last_{};
    std::uint64_t pending_ = 0;
};

class Updater {
public:
    // A key that does not parse is kept as an error: every call then fails with it.
    explicit Updater(Settings settings);

    const Settings& settings() const { return settings_; }
    std::string platform() const { return settings_.target + "-" + settings_.arch; }

    // The newer release the feed offers this platform, or none. Throws UpdateError; headers with a
    // line break are refused before anything is asked.
    std::optional<Release> check(const Headers& headers) const;

    // Downloads the release into a staging file beside the executable and verifies it: the key id,
    // the signature over the file, the global signature over the trusted comment, whose version
    // and platform must be the release's and this build's. Throws UpdateError; nothing is left
    // behind then.
    std::unique_ptr<StagedFile> download(const Release& release, ProgressEvents& events) const;

    // Replaces the executable with the staged file. Throws UpdateError.
    void install(StagedFile& staged) const;

private:
    const PublicKey& key() const;

    Settings settings_;
    Version current_;
    std::optional<PublicKey> key_;
    std::string setup_error_;
    mutable std::once_flag leftovers_;  // an interrupted run's staging files go at the first download
};

// The check's answer to the page: {rid, version, current_version, date, body, raw_json}.
common::Json check_answer(std::uint64_t rid, const Release& release, const std::string& current_version);

}  // namespace shell::updater
