#pragma once
// Reads a command's named arguments out of the request payload, one key at a time in the order
// the command asks for them. The first argument that cannot be read throws ArgumentError with the
// full failure text; the dispatcher answers it and the command body never runs.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/host.hpp"
#include "lib/outcome.hpp"
#include "screen/interaction_state.hpp"
#include "shell/ipc.hpp"

namespace pivra {

class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // payload must outlive the reader.
    Arguments(std::string_view command, const shell::Payload& payload, Host& host);

    std::string_view command() const { return command_; }

    // Taken from the application, not from the payload; they never fail to read.
    Host& app() { return host_; }
    screen::InteractionState& interaction_state() { return host_.interaction_state(); }
    DeepLinkState& deep_link_state() { return host_.deep_link_state(); }
    SharedMagicShortcutState magic_shortcut_state() { return host_.magic_shortcut_state(); }
    voice::VoiceState& voice_state() { return host_.voice_state(); }

    // Payload keys. The optional readers take a missing key and null alike as absent.
    std::string text(std::string_view key);
    std::optional<std::string> optional_text(std::string_view key);
    bool boolean(std::string_view key);
    double number(std::string_view key);
    std::optional<double> optional_number(std::string_view key);
    std::uint64_t unsigned64(std::string_view key);
    std::uint32_t process_id(std::string_view key);
    std::uint64_t window_handle(std::string_view key);
    std::vector<std::string> texts(std::string_view key);
    std::vector<screen::Zone> zones(std::string_view key);
    screen::InteractionMode mode(std::string_view key);

    // The answer of a command whose body has not been built yet.
    Outcome not_available_yet() const;

private:
    // The value under key; null when an optional key is missing. Throws for a missing required key
    // and for any key of a bytes payload.
    const common::Json* find(std::string_view key, bool required) const;
    [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

    std::string_view command_;
    const common::Json* object_ = nullptr;  // null when the payload is not a JSON object
    bool bytes_ = false;
    Host& host_;
};

}  // namespace pivra
