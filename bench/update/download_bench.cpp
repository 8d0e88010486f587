// Downloading a 200 MB update from the loopback feed stand-in: received, hashed (BLAKE2b-512),
// staged beside the executable and its signature verified, as the update service does it.
// Budgets: at least 200 MB/s, and resident memory growing by at most 8 MB during the download.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shell/services/updater_engine.hpp"
#include "stand-ins/update_feed.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = shell::updater;

constexpr std::uint64_t kBytes = 200'000'000;
constexpr int kRuns = 3;

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    return -1;
}

// Starts the peak resident figure (VmHWM) afresh from the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A payload that starts like this machine's programs, so the staged file passes as one.
void write_payload(const fs::path& path) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::vector<char> block(1 << 20);
    self.read(block.data(), 64);
    std::mt19937_64 random(42);
    for (std::size_t i = 64; i + 8 <= block.size(); i += 8) {
        const std::uint64_t v = random();
        std::copy_n(reinterpret_cast<const char*>(&v), 8, block.data() + i);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < kBytes;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), kBytes - written));
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += n;
        block[100] = static_cast<char>(block[100] + 1);  // no two blocks alike
    }
}

}  // namespace

int main() {
    char pattern[] = "/tmp/pivra-update-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path feed = root / "feed", app = root / "app";
    fs::create_directories(feed);
    fs::create_directories(app);
    std::ofstream(app / "pivra") << "old";
    write_payload(feed / "payload");

    {
        const auto key = stand_in::KeyPair::make(root, "bench");
        const std::string signature = key.sign(feed / "payload", "version:9.0.0 platform:linux-x86_64");
        stand_in::UpdateFeed server(PIVRA_UPDATE_FEED_STAND_IN, feed);

        up::Settings settings;
        settings.pubkey = key.setting;
        settings.current_version = "0.2.40";
        settings.executable = app / "pivra";
        const up::Updater updater(settings);
        const up::Release release{"9.0.0", {}, {}, server.base() + "/files/payload", signature, {}};

        std::vector<double> speeds, growths;
        for (int run = 0; run < kRuns; ++run) {
            std::uint64_t events = 0;
            up::ProgressEvents sink([&events](common::Json) { ++events; });
            reset_peak();
            const long before = status_kib("VmRSS");
            const auto start = std::chrono::steady_clock::now();
            auto staged = updater.download(release, sink);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const long peak = status_kib("VmHWM");
            speeds.push_back(static_cast<double>(kBytes) / 1e6 / seconds);
            growths.push_back(static_cast<double>(peak - before) / 1024.0);
            std::printf("run %d: %.2f s, %.0f MB/s, resident +%.2f MiB, %llu progress events\n", run + 1, seconds,
                        speeds.back(), growths.back(), static_cast<unsigned long long>(events));
        }
        std::sort(speeds.begin(), speeds.end());
        std::sort(growths.begin(), growths.end());
        const double speed = speeds[kRuns / 2], growth = growths.back();
        const bool speed_ok = speed >= 200, growth_ok = growth <= 8;
        std::printf("%-58s %10.0f %-5s (budget >= 200) %s\n", "200 MB update downloaded, hashed, staged (median)",
                    speed, "MB/s", speed_ok ? "ok" : "OVER");
        std::printf("%-58s %10.2f %-5s (budget <= 8)   %s\n", "resident memory growth during a download (largest)",
                    growth, "MiB", growth_ok ? "ok" : "OVER");
    }
    fs::remove_all(root);
    return 0;
}
