#pragma once
// The update service ("updater"), configured from the context's update endpoints and key.
//
//   check {headers?: [[name, value], ...]}  -> null, or {rid, version, current_version, date, body, raw_json}
//   download {rid, onEvent}                 -> null once the release is downloaded and verified
//   install {rid}                           -> null once a downloaded release replaced the executable
//   download_and_install {rid, onEvent}     -> both in one call
//
// The progress of a download goes out on the event named by onEvent. Downloads run on a thread
// of their own, one at a time; checks on the runtime's workers.

#include <memory>

#include "shell/app.hpp"

namespace shell {

std::unique_ptr<Service> make_updater_service();

}  // namespace shell
