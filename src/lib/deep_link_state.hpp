#pragma once

#include <string>
#include <vector>

#include "common/locked.hpp"

namespace pivra {

// Deep-link URLs received and not yet taken by the page, oldest first. Setup and the deep-link
// listener append; only consume_pending_deep_links takes, and it takes them all.
struct DeepLinkState {
    common::Locked<std::vector<std::string>> pending;
};

}  // namespace pivra
