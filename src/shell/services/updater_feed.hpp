#pragma once
// The update feed: the versions it names, the address asked for each check and the reply.
//
// The reply is ours: 204 when nothing is offered, or the release as JSON
//   {"version": "0.3.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<the whole .minisig text>"}}}

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace shell::updater {

// Every refusal of the updater, its text meant for the user.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A semantic version; build metadata is dropped, as it takes no part in precedence.
struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;
};

std::optional<Version> parse_version(std::string_view text);
// Semantic-version precedence: negative, zero or positive as a is lower, equal or higher than b.
int compare(const Version& a, const Version& b);

// This build's machine as the feed names it ("x86_64").
std::string_view build_machine();

// The address of one check: the endpoint with "{{target}}", "{{arch}}" and "{{current_version}}"
// replaced.
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version);

struct Release {
    std::string version;
    std::optional<std::string> date;  // pub_date
    std::optional<std::string> body;  // notes
    std::string url;
    std::string signature;  // minisign's four-line signature file
    common::Json raw;       // the reply as it came
};

// The release a 200 reply offers to this platform ("linux-x86_64"); none when it is not newer
// than `current` or names no entry for the platform. Throws UpdateError for a reply that is not
// a release.
std::optional<Release> read_feed(std::string_view body, const Version& current, std::string_view platform);

}  // namespace shell::updater
