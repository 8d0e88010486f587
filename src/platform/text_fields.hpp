#pragma once
// The editable text fields inside another program's window, read through the desktop's
// accessibility service: how the product finds the address a browser shows.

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

// This thread's reader, made on first use and kept for the thread's life.
TextFieldReader& text_field_reader_for_this_thread();

}  // namespace platform
