#include "shell/services/opener.hpp"

#include "platform/desktop_open.hpp"
#include "shell/access.hpp"
#include "shell/services/services.hpp"

namespace shell {

namespace {

class OpenerService final : public Service {
public:
    std::string_view name() const override { return "shell"; }

    void start(App& app) override {
        if (const GrantTable* grants = grant_table(app.context())) check_ = grants->open_check();
    }

    bool handle(App&, std::string_view command, Request& request) override {
        if (command != "open") return false;
        answer(request, with_arguments(command, request.payload, [this](ArgumentReader& a) {
                   const std::string address = a.text("path");
                   if (auto refusal = check_.refusal(address)) return failure(*refusal);
                   if (auto error = platform::open_with_default_handler(address)) return failure(*error);
                   return success();
               }));
        return true;
    }

private:
    AddressCheck check_;
};

}  // namespace

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace shell
