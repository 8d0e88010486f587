#include "lib/typing.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "lib/terminals.hpp"
#include "platform/detached_thread.hpp"
#include "platform/window_system.hpp"

namespace pivra {

namespace {

using namespace platform;

constexpr std::uint64_t kMostEventsInOneSend = 0xFFFFFFFFull;

// The next code point of UTF-8 text; an invalid byte is U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return value;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

class ThreadTypingQueue final : public TypingQueue {
public:
    explicit ThreadTypingQueue(std::function<std::string()> grab_selection)
        : grab_selection_(std::move(grab_selection)) {}

    void type(std::string text, Done done) override {
        post([text = std::move(text), done = std::move(done)] {
            const auto front = window_system_for_this_thread().foreground_window();
            const auto events = typing_events(text, front && is_terminal_window(*front));
            if (auto error = typing_limit_error(events.size())) {
                done(failure(*error));
                return;
            }
            // What the desktop does not deliver is lost without a report, as the caller expects.
            synthetic_keys_for_this_thread().send(events);
            done(success());
        });
    }

    void grab(Grabbed done) override {
        post([this, done = std::move(done)] { done(grab_selection_()); });
    }

private:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!started_) {
                started_ = true;
                start_detached_thread("typing", [this] { run(); });
            }
        }
        wake_.notify_one();
    }

    [[noreturn]] void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::function<std::string()> grab_selection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

}  // namespace

std::vector<KeyEvent> typing_events(std::string_view text, bool into_terminal) {
    std::vector<KeyEvent> events = {key_up(vk::kControl), key_up(vk::kAlt), key_up(vk::kShift),
                                    key_up(vk::kLeftWindows), key_up(vk::kRightWindows)};
    events.reserve(events.size() + 2 * text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = next_code_point(text, i);
        if (c == U'\r') {
            if (i < text.size() && text[i] == '\n') ++i;
            c = U'\n';
        }
        if (c == U'\n' && into_terminal) c = U' ';
        if (c == U'\n') {
            events.insert(events.end(),
                          {key_down(vk::kShift), key_down(vk::kEnter), key_up(vk::kEnter), key_up(vk::kShift)});
        } else if (c == U'\t') {
            events.insert(events.end(), {key_down(vk::kTab), key_up(vk::kTab)});
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            continue;
        } else {
            events.push_back({0, c, false});
            events.push_back({0, c, true});
        }
    }
    return events;
}

std::optional<std::string> typing_limit_error(std::uint64_t event_count) {
    if (event_count > kMostEventsInOneSend) return std::string(kTextTooLongToType);
    return std::nullopt;
}

std::vector<KeyEvent> grab_release_keys() {
    return {key_up(vk::kAlt),   key_up(vk::kLeftAlt),     key_up(vk::kRightAlt),    key_up(vk::kControl),
            key_up(vk::kShift), key_up(vk::kLeftWindows), key_up(vk::kRightWindows)};
}

std::string trim_copied_text(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool takes_text(const std::optional<FocusedElement>& element) {
    if (!element || element->terminal) return false;
    if (element->text_kind) return element->editable;
    if (!element->focusable) return false;
    if (element->text && element->editable) return true;
    if (element->editable_text && element->has_text) return element->editable;
    return false;
}

std::unique_ptr<TypingQueue> make_typing_thread(std::function<std::string()> grab_selection) {
    return std::make_unique<ThreadTypingQueue>(std::move(grab_selection));
}

}  // namespace pivra
