// The process service ("process"): restart runs this program again in place of the running one,
// with the same arguments (after an update installs a new version); exit ends it with a code.

#include <optional>

#include "platform/process.hpp"
#include "shell/services/services.hpp"

namespace shell {

namespace {

class ProcessService final : public Service {
public:
    std::string_view name() const override { return "process"; }

    bool handle(App& app, std::string_view command, Request& request) override {
        if (command == "restart") {
            // The pages flush first; the new run replaces this process, so the call is answered
            // only when it could not be started, or was held back for unsaved work (the page's
            // text says what).
            auto reply = request.reply;
            app.flush_pages([&app, reply](const std::string& unsaved) {
                if (!app.end_allowed(unsaved)) {
                    reply->reject(Json(unsaved));
                    return;
                }
                reply->reject(Json(platform::restart_process(app.args())));
            });
            return true;
        }
        if (command == "exit") {
            std::optional<int> code;
            answer(request, with_arguments(command, request.payload, [&code](ArgumentReader& a) {
                       code = a.optional_int32("code").value_or(0);
                       return success();
                   }));
            if (code) app.quit(*code);
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }

}  // namespace shell
