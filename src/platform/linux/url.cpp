#include "platform/url.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace platform {

namespace {

using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Characters that may not appear in a host name, by the URL Standard's list.
bool has_forbidden_host_character(std::string_view host) {
    return host.find_first_of(std::string_view(" \t\n\r#/:<>?@[\\]^|\0", 18)) != std::string_view::npos;
}

bool is_special_scheme(std::string_view scheme) {
    static constexpr std::array<std::string_view, 6> special{"http", "https", "ws", "wss", "ftp", "file"};
    return std::find(special.begin(), special.end(), scheme) != special.end();
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
    // GUri takes a C string: a NUL inside the text would silently cut it short.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string owned(text);
    // Strict parsing refuses control characters and stray '%'; ENCODED keeps the escapes as they
    // came, so a token survives byte for byte; SCHEME_NORMALIZE gives http(s) URLs their canonical
    // form (default port dropped, empty path written as "/").
    const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);
    UriPtr uri(g_uri_parse(owned.c_str(), flags, nullptr), &g_uri_unref);
    if (!uri) return std::nullopt;

    const char* host = g_uri_get_host(uri.get());
    // GUri hands IPv6 literals back without their brackets; those contain ':' legitimately.
    const bool ipv6 = host && std::string_view(host).find(':') != std::string_view::npos;
    if (host && !ipv6 && has_forbidden_host_character(host)) return std::nullopt;

    const std::string scheme = g_uri_get_scheme(uri.get());
    if (host && !ipv6 && is_special_scheme(scheme)) {
        std::unique_ptr<char, decltype(&g_free)> lower(g_ascii_strdown(host, -1), &g_free);
        uri.reset(g_uri_build(flags, scheme.c_str(), g_uri_get_userinfo(uri.get()), lower.get(),
                              g_uri_get_port(uri.get()), g_uri_get_path(uri.get()), g_uri_get_query(uri.get()),
                              g_uri_get_fragment(uri.get())));
    }
    std::unique_ptr<char, decltype(&g_free)> serialised(g_uri_to_string(uri.get()), &g_free);
    if (!serialised) return std::nullopt;
    return ParsedUrl{scheme, serialised.get()};
}

}  // namespace platform
