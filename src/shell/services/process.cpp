// The process service ("process"): restart runs this program again in place of the running one,
// with the same arguments (after an update installs a new version); exit ends it with a code.

#include "platform/process.hpp"
#include "shell/services/services.hpp"

namespace shell {

namespace {

class ProcessService final : public Service {
public:
    std::string_view name() const override { return "process"; }

    bool handle(App& app, std::string_view command, Request& request) override {
        if (command == "restart") {
            // Comes back only when the new run could not be started.
            answer(request, failure(platform::restart_process(app.args())));
            return true;
        }
        if (command == "exit") {
            const Json code = arguments(request).value("code", Json(0));
            if (!code.is_number_integer()) {
                answer(request, invalid_argument("code", command, "expected a whole number"));
                return true;
            }
            answer(request, success());
            app.exit(code.get<int>());
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }

}  // namespace shell
