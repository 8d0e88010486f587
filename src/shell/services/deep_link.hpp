#pragma once
// The deep-link service: a URL of one of the configured schemes, given as the one argument of the
// launch, becomes the current deep link and is announced as "deep-link://new-url".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace shell {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

// The launch's deep link: set when `args` (program path first) holds exactly one argument and it
// parses as a URL whose scheme is one of `schemes`. The URL comes back in its serialised form.
std::optional<std::string> launch_deep_link(const std::vector<std::string>& args,
                                            const std::vector<std::string>& schemes);

class DeepLinkService final : public Service {
public:
    std::string_view name() const override { return "deep-link"; }
    void start(App& app) override;
    // get_current: the current deep links as a list, or null.
    bool handle(App& app, std::string_view command, Request& request) override;

    // The deep links of the launch (empty or one URL). Safe from any thread after start.
    std::vector<std::string> current() const;

private:
    std::optional<std::string> current_;
};

}  // namespace shell
