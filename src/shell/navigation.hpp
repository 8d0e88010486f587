#pragma once
// What the web view may load and what leaves it for the desktop. The page is untrusted in this
// respect: it must never take the main frame away from our origin (our host object and our input
// shape go with it), and it must never open anything on the desktop without the user.

#include <string_view>

namespace shell {

// Where a decision comes from in the web view.
enum class NavigationStage {
    navigation,           // a frame is about to load an address (the frame itself is not known)
    new_window,           // a link or script asks for a new window
    main_frame_document,  // a document is about to become, or became, the main frame's
};

struct NavigationRequest {
    std::string_view address;
    NavigationStage stage = NavigationStage::navigation;
    bool link_click = false;    // the request comes from activating a link
    bool user_gesture = false;  // the user's own input started it, not a script on its own
};

enum class NavigationVerdict {
    load,             // load it in the web view
    refuse,           // load nothing and open nothing
    hand_to_desktop,  // load nothing; the desktop's handler for its scheme opens it
};

// Our origin (scheme://host), and addresses in it.
bool is_own_address(std::string_view address, std::string_view origin);

// Frames may hold our own documents and documents made inside the page (about:blank,
// about:srcdoc, data: and blob: addresses); the main frame holds only our own. Every other
// address is refused in every frame. A web, mail or telephone address goes to the desktop only
// when the user's own click on a link, or the user's own action that asks for a new window,
// requested it.
NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view origin);

}  // namespace shell
