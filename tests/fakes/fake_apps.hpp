#pragma once
// Installed applications that a test lists in a few lines, and a launcher that records what it was
// asked to start.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/apps.hpp"

namespace fakes {

class FakeAppCatalogue final : public platform::AppCatalogue {
public:
    std::vector<platform::AppEntry> installed;
    std::map<std::string, std::string> defaults;  // content type -> id

    std::shared_ptr<const std::vector<platform::AppEntry>> entries() override {
        return std::make_shared<const std::vector<platform::AppEntry>>(installed);
    }
    std::string default_for_type(const std::string& type) override {
        auto it = defaults.find(type);
        return it == defaults.end() ? std::string() : it->second;
    }
    std::string content_type_of(const std::string&) override { return {}; }
    std::string icon_of_type(const std::string&) override { return {}; }
};

class FakeAppLauncher final : public platform::AppLauncher {
public:
    std::vector<std::string> calls;  // "entry <id> <path>...", "program <path>", "open <path>", "show <path>"
    std::optional<std::string> show_failure;
    std::optional<std::string> launch_failure;

    common::Failure launch_entry(const std::string& id, const std::vector<std::string>& paths) override {
        std::string call = "entry " + id;
        for (const auto& path : paths) call += " " + path;
        calls.push_back(call);
        return launch_failure;
    }
    common::Failure start_program(const std::string& path) override {
        calls.push_back("program " + path);
        return launch_failure;
    }
    common::Failure open_file(const std::string& path) override {
        calls.push_back("open " + path);
        return launch_failure;
    }
    common::Failure show_item(const std::string& path) override {
        calls.push_back("show " + path);
        return show_failure;
    }
};

inline platform::AppEntry app(std::string id, std::string name = "", std::string program = "") {
    platform::AppEntry entry;
    entry.id = std::move(id);
    entry.name = name.empty() ? entry.id : std::move(name);
    entry.folded_name = entry.name;
    entry.shown = true;
    entry.program = std::move(program);
    return entry;
}

}  // namespace fakes
