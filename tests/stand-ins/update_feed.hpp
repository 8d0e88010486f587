#pragma once
// The update feed stand-in (update_feed.py beside this file) as a process of the caller's, and
// minisign run for keys and signatures, for the updater's tests and its benchmark.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/base64.hpp"

extern char** environ;

namespace stand_in {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program (no shell) and answers its exit status and standard output.
inline std::pair<int, std::string> run(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (rc != 0) return {-1, text};
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A minisign key pair made in `folder`, without a password.
struct KeyPair {
    std::filesystem::path secret, public_file;
    std::string setting;  // the public key as the configuration holds it: Base64 of the file

    static KeyPair make(const std::filesystem::path& folder, const std::string& name) {
        KeyPair key{folder / (name + ".key"), folder / (name + ".pub"), {}};
        auto [status, out] = run({"minisign", "-G", "-W", "-f", "-p", key.public_file, "-s", key.secret});
        if (status != 0) throw std::runtime_error("minisign could not make a key: " + out);
        const std::string file = read_file(key.public_file);
        key.setting = common::base64_encode({reinterpret_cast<const unsigned char*>(file.data()), file.size()});
        return key;
    }

    // minisign's signature file for a file, with a trusted comment; "ED" unless legacy.
    std::string sign(const std::filesystem::path& file, const std::string& comment, bool legacy = false) const {
        const std::filesystem::path sig = file.string() + ".minisig";
        std::vector<std::string> args = {"minisign", "-S", "-s", secret, "-m", file, "-x", sig, "-t", comment};
        if (legacy) args.push_back("-l");
        auto [status, out] = run(args);
        if (status != 0) throw std::runtime_error("minisign could not sign: " + out);
        std::string text = read_file(sig);
        std::filesystem::remove(sig);
        return text;
    }
};

// The stand-in serving `root` on 127.0.0.1; base() is "http://127.0.0.1:<port>".
class UpdateFeed {
public:
    UpdateFeed(const std::string& script, const std::filesystem::path& root) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe for the feed stand-in");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string folder = root.string();
        const char* argv[] = {"python3", script.c_str(), "--root", folder.c_str(), nullptr};
        const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("the feed stand-in could not start");
        }
        // The stand-in prints its port once it listens; reading blocks until then.
        FILE* in = ::fdopen(out[0], "r");
        char line[64] = {};
        const bool got = std::fgets(line, sizeof line, in) != nullptr;
        ::fclose(in);
        int port = 0;
        if (!got || std::sscanf(line, "listening %d", &port) != 1) {
            stop();
            throw std::runtime_error("the feed stand-in did not start");
        }
        base_ = "http://127.0.0.1:" + std::to_string(port);
    }
    ~UpdateFeed() { stop(); }
    UpdateFeed(const UpdateFeed&) = delete;
    UpdateFeed& operator=(const UpdateFeed&) = delete;

    const std::string& base() const { return base_; }

private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace stand_in
