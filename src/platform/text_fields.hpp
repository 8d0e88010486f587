#pragma once
// The editable text fields inside another program's window, read through the desktop's
// accessibility service: how the product finds the address a browser shows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.hpp"

namespace platform {

class TextFieldReader {
public:
    virtual ~TextFieldReader() = default;

    // The texts of the window's editable text fields, in the order of its accessibility tree;
    // empty when the tree cannot be read. May block for a bounded time on a busy program.
    virtual std::vector<std::string> text_field_values(const WindowFacts& window) = 0;
};

// This thread's reader. The accessibility library serves one thread only, so every reader hands
// its work to the program's one accessibility thread and waits for it.
TextFieldReader& text_field_reader_for_this_thread();

// What the accessibility tree says of the element that has the keyboard focus in a window.
struct FocusedElement {
    bool text_kind = false;      // an entry, password field, text, document, edit bar or terminal
    bool editable = false;       // its state says it takes text
    bool focusable = false;      // it can take the keyboard
    bool text = false;           // it offers its text
    bool editable_text = false;  // it offers its text for editing
    bool has_text = false;       // ... and that text is not empty
    bool terminal = false;       // a terminal, where typing runs commands
    bool operator==(const FocusedElement&) const = default;
};

// Looks for the focused element of the window on the accessibility thread and calls `done` there:
// nothing when the window has no focused element, the tree cannot be read, or no accessibility
// bus is there. Never waits itself.
void find_focused_element(const WindowFacts& window, std::function<void(std::optional<FocusedElement>)> done);

}  // namespace platform
