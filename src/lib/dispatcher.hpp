#pragma once
// The program's command table and the dispatcher over it.

#include <string_view>
#include <vector>

#include "lib/command.hpp"
#include "lib/host.hpp"
#include "shell/ipc.hpp"

namespace pivra {

// Picks the command by its exact name. False when no command has the name (the request is left
// unanswered for the caller to refuse). Otherwise the request is answered exactly once: before
// this returns for a synchronous command, from a task of the asynchronous runtime for an
// asynchronous one. The request's reply and payload are taken over.
bool dispatch(Host& host, shell::Request& request);

// Runs one row as the dispatcher runs the rows of its table (a body of the row's own table in tests).
void run_command(const Command& command, Host& host, shell::Request& request);

// Every command name, in table order.
std::vector<std::string_view> command_names();

}  // namespace pivra
