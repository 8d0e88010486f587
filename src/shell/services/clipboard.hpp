#pragma once
// The clipboard service ("clipboard-manager"): read_text and write_text on the desktop's
// clipboard (CLIPBOARD, not the primary selection). Main thread only, as the toolkit requires.

#include <functional>
#include <optional>
#include <string>

namespace shell {

void write_clipboard_text(const std::string& text);
// Offers the bytes of a PNG file on the clipboard as "image/png", for as long as no other program
// takes the clipboard.
void write_clipboard_png(std::string png);
// Calls `done` on the main thread once the clipboard's owner has answered: the text, or nothing
// when the clipboard holds no text.
void read_clipboard_text(std::function<void(std::optional<std::string>)> done);

}  // namespace shell
