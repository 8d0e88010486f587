#include "platform/desktop_open.hpp"

#include <gio/gio.h>

namespace platform {

common::Failure open_with_default_handler(const std::string& address) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return std::nullopt;
    std::string reason = error && error->message ? error->message : "no application opens this address";
    g_clear_error(&error);
    return reason;
}

}  // namespace platform
