#pragma once
// The desktop commands: the open windows, opening addresses and applications, focusing and closing
// other programs' windows.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "lib/command.hpp"

namespace pivra {

// The rows of the desktop commands.
std::span<const Command> desktop_commands();

// Hands an address to the desktop (Host::open_address); answers the reason when nothing took it.
using AddressOpener = std::function<common::Failure(const std::string& address)>;

// `open_external_url` (url): opens a web, mail or telephone address outside the program with the
// desktop's default handler for its scheme. The address is trimmed first; a blank one opens
// nothing and succeeds. Only http, https, mailto and tel addresses are opened; any other (a file,
// a path, a program, another scheme) is refused. Answers nothing on success (the command's null),
// else the error text, so that the page can fall back to its other ways of opening it.
common::Failure open_external_url(std::string_view url, const AddressOpener& open);

// Whether a trimmed address is an http or https address with a host, or a mailto or tel address
// with something after the colon. The scheme may be in any case.
bool is_external_address(std::string_view address);

}  // namespace pivra
