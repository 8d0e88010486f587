#include "lib/run.hpp"

#include <cstdlib>
#include <exception>

#include "common/log.hpp"
#include "lib/commands.hpp"
#include "lib/context.hpp"
#include "lib/deep_link_state.hpp"
#include "lib/deep_links.hpp"
#include "lib/magic_shortcut_state.hpp"
#include "lib/setup.hpp"
#include "monitor/active_context.hpp"
#include "screen/interaction_state.hpp"
#include "shell/app.hpp"
#include "shell/services/deep_link.hpp"
#include "shell/services/services.hpp"
#include "shell/services/single_instance.hpp"
#include "shell/services/updater.hpp"
#include "voice/voice_state.hpp"

namespace pivra {

namespace {
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
}

int run(std::vector<std::string> args) {
    shell::AppBuilder builder;
    // The shell's services, in the order in which they start.
    builder.service(std::make_unique<shell::SingleInstanceService>(&on_second_instance));
    builder.service(std::make_unique<shell::DeepLinkService>());
    builder.service(shell::make_clipboard_service());
    builder.service(shell::make_autostart_service());
    builder.service(shell::make_opener_service());
    builder.service(shell::make_file_service());
    builder.service(shell::make_process_service());
    builder.service(shell::make_global_shortcut_service());
    builder.service(shell::make_updater_service());
    // The managed states, each registered once with its initial values and never replaced.
    builder.manage_shared(std::make_shared<screen::InteractionState>());
    builder.manage(make_magic_shortcut_state());
    builder.manage_shared(std::make_shared<DeepLinkState>());
    builder.manage(voice::VoiceState{});
    builder.manage_shared(std::make_shared<monitor::LastActiveContext>());
    builder.invoke_handler(&dispatch_command);
    builder.setup(&setup_app);

    // The generated context is large; build it on a thread with a roomy stack, never on main.
    shell::Context context;
    shell::run_on_thread_with_stack("context-build", kContextStackBytes, [&] {
        try {
            context = generate_context();
        } catch (const std::exception& e) {
            common::log_line(std::string("the generated application context failed while it was created: ") + e.what());
            std::_Exit(101);
        }
    });

    return builder.run(std::move(context), std::move(args));
}

}  // namespace pivra
