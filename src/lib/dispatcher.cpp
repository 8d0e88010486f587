#include "lib/dispatcher.hpp"

#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "lib/apps.hpp"
#include "lib/capture_commands.hpp"
#include "lib/desktop_commands.hpp"
#include "lib/overlay_commands.hpp"
#include "voice/voice_commands.hpp"

namespace pivra {

namespace {

// Every command of the program, each subsystem's rows in its own file.
std::span<const std::span<const Command>> tables() {
    static const std::span<const Command> all[] = {
        overlay_commands(), desktop_commands(), app_commands(), capture_commands(), ::voice::voice_commands(),
    };
    return all;
}

const Command* find_command(std::string_view name) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const Command*> map;
        for (auto table : tables())
            for (const Command& command : table)
                if (!map.emplace(command.name, &command).second)
                    throw std::logic_error("two commands named " + std::string(command.name));
        return map;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Reads the arguments, runs the body and answers, or hands the answer to the body; nothing it does
// escapes as an exception.
void run(const Command& command, Host& host, shell::Request& request) {
    Outcome outcome;
    try {
        Arguments arguments(command.name, request.payload, host);
        if (const auto* later = std::get_if<LaterBody>(&command.body)) {
            (*later)(arguments, Later(request.reply));
            return;
        }
        outcome = std::get<Body>(command.body)(arguments);
    } catch (const ArgumentError& e) {
        outcome = failure(e.what());
    } catch (const std::exception& e) {
        outcome = failure(std::string(command.name) + " failed: " + e.what());
    } catch (...) {
        outcome = failure(std::string(command.name) + " failed");
    }
    if (request.reply) shell::answer(request, outcome);
}

}  // namespace

void run_command(const Command& command, Host& host, shell::Request& request) {
    if (command.runs == Runs::sync) {
        run(command, host, request);
        return;
    }
    // The task owns the request: if it never runs, dropping it answers the reply with an error.
    host.spawn([&command, request = std::move(request)](Host& worker) mutable { run(command, worker, request); });
}

bool dispatch(Host& host, shell::Request& request) {
    const Command* command = find_command(request.command);
    if (!command) return false;
    run_command(*command, host, request);
    return true;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (auto table : tables())
        for (const Command& command : table) names.push_back(command.name);
    return names;
}

}  // namespace pivra
