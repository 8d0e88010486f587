#include "shell/services/global_shortcut.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "shell/services/services.hpp"

namespace shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<platform::KeyCombination> parse_shortcut(std::string_view text) {
    static const std::map<std::string, unsigned, std::less<>> modifiers = {
        {"commandorcontrol", platform::kControl},
        {"cmdorctrl", platform::kControl},
        {"control", platform::kControl},
        {"ctrl", platform::kControl},
        {"alt", platform::kAlt},
        {"option", platform::kAlt},
        {"shift", platform::kShift},
        {"meta", platform::kSuper},
        {"super", platform::kSuper},
        {"command", platform::kSuper},
        {"cmd", platform::kSuper},
    };
    platform::KeyCombination combination;
    bool has_key = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('+', start);
        const std::string_view token = trim(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (token.empty()) return std::nullopt;
        if (auto m = modifiers.find(lower(token)); m != modifiers.end()) {
            if (has_key) return std::nullopt;  // modifiers come first
            combination.modifiers |= m->second;
        } else {
            if (has_key) return std::nullopt;
            combination.key = std::string(token);
            has_key = true;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!has_key) return std::nullopt;
    return combination;
}

namespace {

class GlobalShortcutService final : public Service {
public:
    std::string_view name() const override { return "global-shortcut"; }

    void start(App& app) override { app_ = &app; }

    bool handle(App&, std::string_view command, Request& request) override {
        if (command == "register" || command == "unregister") {
            answer(request, with_arguments(command, request.payload, [&](ArgumentReader& a) {
                       const std::vector<std::string> shortcuts = a.texts("shortcuts");
                       return command == "register" ? register_all(shortcuts) : unregister_all(shortcuts);
                   }));
            return true;
        }
        if (command == "is_registered") {
            answer(request, with_arguments(command, request.payload, [&](ArgumentReader& a) {
                       const auto combination = parse_shortcut(a.text("shortcut"));
                       std::lock_guard lock(mutex_);
                       return success(combination && registered_.contains(identity(*combination)));
                   }));
            return true;
        }
        return false;
    }

private:
    struct Registration {
        std::uint64_t id;
        std::string text;
    };

    // Two spellings of one combination ("alt+h", "Alt+H") are one registration.
    static std::string identity(const platform::KeyCombination& combination) {
        return std::to_string(combination.modifiers) + "+" + lower(combination.key);
    }

    Outcome register_all(const std::vector<std::string>& texts) {
        std::lock_guard lock(mutex_);
        if (!keys_) {
            std::string error;
            keys_ = platform::connect_global_keys(
                [this](std::uint64_t id, platform::KeyTransition transition) { on_key(id, transition); }, error);
            if (!keys_) return failure(error);
        }
        std::vector<std::string> added;
        std::optional<std::string> error;
        for (const std::string& text : texts) {
            const auto combination = parse_shortcut(text);
            if (!combination) {
                error = "invalid shortcut: " + text;
                break;
            }
            const std::string key = identity(*combination);
            if (registered_.contains(key)) continue;
            const std::uint64_t id = next_id_++;
            if (auto refused = keys_->grab(id, *combination)) {
                error = *refused + ": " + text;
                break;
            }
            registered_[key] = {id, text};
            added.push_back(key);
        }
        if (!error) return success();
        for (const std::string& key : added) {
            keys_->release(registered_[key].id);
            registered_.erase(key);
        }
        return failure(*error);
    }

    Outcome unregister_all(const std::vector<std::string>& texts) {
        std::lock_guard lock(mutex_);
        for (const std::string& text : texts) {
            const auto combination = parse_shortcut(text);
            if (!combination) return failure("invalid shortcut: " + text);
            auto it = registered_.find(identity(*combination));
            if (it == registered_.end()) continue;
            keys_->release(it->second.id);
            registered_.erase(it);
        }
        return success();
    }

    // On the key reader's thread.
    void on_key(std::uint64_t id, platform::KeyTransition transition) {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            for (auto& [key, registration] : registered_)
                if (registration.id == id) text = registration.text;
        }
        if (text.empty() || !app_) return;
        Json payload = {{"shortcut", text},
                        {"state", transition == platform::KeyTransition::Pressed ? "Pressed" : "Released"}};
        app_->emit(std::string(kShortcutEvent), std::move(payload));
    }

    App* app_ = nullptr;
    std::mutex mutex_;
    std::unique_ptr<platform::GlobalKeys> keys_;
    std::map<std::string, Registration> registered_;
    std::uint64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<Service> make_global_shortcut_service() { return std::make_unique<GlobalShortcutService>(); }

}  // namespace shell
