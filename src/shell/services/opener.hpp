#pragma once
// The link-opening service ("shell"): open hands an address to the desktop's default handler for
// its scheme, without a shell, when the grant table's address pattern allows it.

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kAddressNotAllowed = "only http, https, mailto and tel addresses can be opened";

// Whether the address pattern (an ECMAScript regular expression) matches the whole address and
// the address holds no control characters. An empty pattern allows nothing.
bool may_open_address(const std::string& pattern, std::string_view address);

}  // namespace shell
