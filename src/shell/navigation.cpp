#include "shell/navigation.hpp"

namespace shell {

namespace {

bool has_prefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Addresses that leave the program: only ever handed to the user's default handler.
bool is_external(std::string_view address) {
    return has_prefix(address, "https://") || has_prefix(address, "http://") || has_prefix(address, "mailto:") ||
           has_prefix(address, "tel:");
}

// Documents a frame may hold without leaving the control of the page that made it.
bool is_made_in_page(std::string_view address) {
    return address == "about:blank" || address == "about:srcdoc" || has_prefix(address, "data:") ||
           has_prefix(address, "blob:");
}

}  // namespace

bool is_own_address(std::string_view address, std::string_view origin) {
    if (!has_prefix(address, origin)) return false;
    const std::string_view rest = address.substr(origin.size());
    return rest.empty() || rest.front() == '/';
}

NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view origin) {
    const std::string_view address = request.address;
    switch (request.stage) {
        case NavigationStage::main_frame_document:
            return is_own_address(address, origin) ? NavigationVerdict::load : NavigationVerdict::refuse;
        case NavigationStage::navigation:
            if (is_own_address(address, origin) || is_made_in_page(address)) return NavigationVerdict::load;
            return is_external(address) && request.link_click && request.user_gesture
                       ? NavigationVerdict::hand_to_desktop
                       : NavigationVerdict::refuse;
        case NavigationStage::new_window:
            return is_external(address) && request.user_gesture ? NavigationVerdict::hand_to_desktop
                                                                : NavigationVerdict::refuse;
    }
    return NavigationVerdict::refuse;
}

}  // namespace shell
