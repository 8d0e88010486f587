#pragma once
// Typing a text at the cursor of the application in front, and copying its selection on request.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/outcome.hpp"
#include "platform/keys.hpp"
#include "platform/text_fields.hpp"

namespace pivra {

inline constexpr const char* kTextTooLongToType = "The text is too long to type";

// The events that type the text: the modifiers released first, line breaks (CR LF, CR or LF) as
// Shift+Enter, a tab as the Tab key, one character event down and up for every other character.
// Other control characters have no key and are left out, so a dictated text cannot press keys the
// user never meant. Into a terminal a line break is a space: a terminal takes Shift+Enter as Enter,
// which would run the line typed so far.
std::vector<platform::KeyEvent> typing_events(std::string_view text, bool into_terminal = false);

// Nothing, or the error text when the events of the text are more than one send can carry.
std::optional<std::string> typing_limit_error(std::uint64_t event_count);

// The releases that come before the copy of grab_selected_text: a combination the user still holds
// (Alt+Q, say) must not turn Ctrl+C into something else.
std::vector<platform::KeyEvent> grab_release_keys();

// The text without white space at either end.
std::string trim_copied_text(std::string_view text);

// Whether the focused element takes text: a text kind unless read-only; else nothing that cannot
// take the keyboard; else a text that is editable, or an editable text that holds something. No
// element known: false (X has no caret of its own to ask about). A terminal never does: what is
// typed there runs as a command.
bool takes_text(const std::optional<platform::FocusedElement>& element);

// Synthetic input for the page's commands: texts typed and selections copied one at a time, in the
// order asked, on a thread of its own that the main loop never waits for. `done` is called on that
// thread.
class TypingQueue {
public:
    using Done = std::function<void(Outcome)>;
    using Grabbed = std::function<void(std::string)>;
    virtual ~TypingQueue() = default;
    virtual void type(std::string text, Done done) = 0;
    // Copies the selection of the application in front; `done` gets its trimmed text, or "".
    virtual void grab(Grabbed done) = 0;
};

// Where nothing can be typed or copied (no desktop): each call answers at once, as a send the
// desktop did not deliver would.
class NoTyping final : public TypingQueue {
public:
    void type(std::string, Done done) override { done(success()); }
    void grab(Grabbed done) override { done(std::string()); }
};

// The program's input thread, started on first use, over its own display connection; a grab runs
// `grab_selection` there. A text is typed for a terminal when the window in front is one as it is
// typed.
std::unique_ptr<TypingQueue> make_typing_thread(std::function<std::string()> grab_selection);

}  // namespace pivra
