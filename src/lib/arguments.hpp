#pragma once
// The reader of a command's arguments (shell/arguments.hpp) with what the program's commands read
// besides: the application and its managed states, which never fail to read, and the overlay's
// zones and modes.

#include <string_view>
#include <vector>

#include "lib/host.hpp"
#include "lib/outcome.hpp"
#include "screen/interaction_state.hpp"
#include "shell/arguments.hpp"

namespace pivra {

using shell::ArgumentError;

class Arguments : public shell::ArgumentReader {
public:
    // payload must outlive the reader.
    Arguments(std::string_view command, const shell::Payload& payload, Host& host);

    // Taken from the application, not from the payload.
    Host& app() { return host_; }
    screen::InteractionState& interaction_state() { return host_.interaction_state(); }
    DeepLinkState& deep_link_state() { return host_.deep_link_state(); }
    SharedMagicShortcutState magic_shortcut_state() { return host_.magic_shortcut_state(); }
    voice::VoiceState& voice_state() { return host_.voice_state(); }

    std::vector<screen::Zone> zones(std::string_view key);
    screen::InteractionMode mode(std::string_view key);

    // The answer of a command whose body has not been built yet.
    Outcome not_available_yet() const;

private:
    Host& host_;
};

}  // namespace pivra
