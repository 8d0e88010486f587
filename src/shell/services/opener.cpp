#include "shell/services/opener.hpp"

#include <regex>

#include "platform/desktop_open.hpp"
#include "shell/access.hpp"
#include "shell/services/services.hpp"

namespace shell {

bool may_open_address(const std::string& pattern, std::string_view address) {
    if (pattern.empty() || address.empty()) return false;
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    return std::regex_match(address.begin(), address.end(), std::regex(pattern));
}

namespace {

class OpenerService final : public Service {
public:
    std::string_view name() const override { return "shell"; }

    void start(App& app) override {
        if (const GrantTable* grants = grant_table(app.context())) pattern_ = grants->open_pattern();
    }

    bool handle(App&, std::string_view command, Request& request) override {
        if (command != "open") return false;
        answer(request, with_arguments(command, request.payload, [this](ArgumentReader& a) {
            const std::string address = a.text("path");
            if (!may_open_address(pattern_, address)) return failure(std::string(kAddressNotAllowed));
            if (auto error = platform::open_with_default_handler(address)) return failure(*error);
            return success();
        }));
        return true;
    }

private:
    std::string pattern_;
};

}  // namespace

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace shell
