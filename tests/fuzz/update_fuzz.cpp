// Feeds arbitrary text to the updater's parsers: the feed's reply, minisign's signature and key
// files, the trusted comment and versions. Fails on a crash, a hang, or a release offered that is
// not newer than the running version.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/services/updater_feed.hpp"
#include "shell/services/updater_signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace up = shell::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const up::Version current = *up::parse_version("0.2.40");

    try {
        if (auto release = up::read_feed(text, current, "linux-x86_64")) {
            auto version = up::parse_version(release->version);
            if (!version || up::compare(*version, current) <= 0 || release->url.empty()) {
                std::fprintf(stderr, "update fuzz: a release that should not be offered\n");
                std::abort();
            }
        }
    } catch (const up::UpdateError&) {
    }

    try {
        const up::Signature sig = up::parse_signature(text);
        (void)up::trusted_field(sig.trusted_comment, "version");
        up::PublicKey key;
        key.id = sig.key_id;
        (void)up::global_verifies(key, sig);
    } catch (const up::UpdateError&) {
    }

    try {
        const up::PublicKey key = up::parse_public_key(text);
        (void)up::key_id_hex(key.id);
    } catch (const up::UpdateError&) {
    }

    // Two versions, one per line: precedence is antisymmetric.
    const auto newline = text.find('\n');
    auto a = up::parse_version(text.substr(0, newline));
    auto b = up::parse_version(newline == std::string_view::npos ? text : text.substr(newline + 1));
    if (a && b && up::compare(*a, *b) != -up::compare(*b, *a)) {
        std::fprintf(stderr, "update fuzz: precedence is not antisymmetric\n");
        std::abort();
    }
    return 0;
}
