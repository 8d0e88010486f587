#pragma once
// The clipboard service ("clipboard-manager"): read_text and write_text on the desktop's
// clipboard (CLIPBOARD, not the primary selection). Main thread only, as the toolkit requires.

#include <cstddef>
#include <functional>
#include <memory>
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

// Like read_clipboard_text, for the primary selection (the text last selected anywhere).
void read_primary_text(std::function<void(std::optional<std::string>)> done);

// Everything the clipboard held at one moment, every format as the bytes its owner gave, so it can
// be put back after the program copied something through it.
struct ClipboardContents;

// Calls `done` on the main thread with every format the clipboard holds (null when it holds
// nothing, or more than `cap` bytes in all) and its text, when it has one.
void save_clipboard(std::size_t cap,
                    std::function<void(std::shared_ptr<const ClipboardContents>, std::optional<std::string>)> done);
// Makes this program the clipboard's owner, offering the saved formats again.
void restore_clipboard(std::shared_ptr<const ClipboardContents> contents);

}  // namespace shell
