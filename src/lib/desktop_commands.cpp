#include "lib/desktop_commands.hpp"

#include <algorithm>
#include <cctype>

#include "shell/services/opener.hpp"

namespace pivra {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool is_external_address(std::string_view address) {
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme(address.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (!rest.starts_with("//") || rest.size() == 2) return false;
        const char first = rest[2];
        return first != '/' && first != '?' && first != '#' && first != '\\';
    }
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

std::optional<std::string> open_external_url(std::string_view url, const AddressOpener& open) {
    const std::string_view address = trim(url);
    if (address.empty()) return std::nullopt;
    if (!is_external_address(address)) return std::string(shell::kAddressNotAllowed);
    return open(std::string(address));
}

}  // namespace pivra
