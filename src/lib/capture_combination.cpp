#include "lib/capture_combination.hpp"

#include <glib.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "lib/typing.hpp"

namespace pivra {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollPause = 20ms;
// How long a copy waits for the application in front to put its selection on the clipboard: the
// combination's own copy, and grab_selected_text's.
constexpr auto kCopyWait = 100ms;
constexpr auto kGrabWait = 150ms;
// How long grab_selected_text waits for the keys of the shortcut that asked for it to be let go,
// and how often it looks.
constexpr auto kShortcutLetGo = 1000ms;
constexpr auto kShortcutLook = 10ms;

struct KeyName {
    std::string_view name;
    std::uint16_t code;
};

constexpr KeyName kShortcutKeyNames[] = {
    {"UP", 0x26},         {"DOWN", 0x28},      {"LEFT", 0x25},
    {"RIGHT", 0x27},      {"ALT", 0x12},       {"CTRL", 0x11},
    {"CONTROL", 0x11},    {"CMDORCTRL", 0x11}, {"COMMANDORCONTROL", 0x11},
    {"SHIFT", 0x10},      {"WIN", 0x5B},       {"META", 0x5B},
    {"SUPER", 0x5B},      {"WINDOWS", 0x5B},   {"TAB", 0x09},
    {"ESC", 0x1B},        {"ESCAPE", 0x1B},    {"SPACE", 0x20},
    {"ENTER", 0x0D},      {"RETURN", 0x0D},    {"BACKSPACE", 0x08},
    {"LBUTTON", 0x01},    {"LEFTCLICK", 0x01}, {"RBUTTON", 0x02},
    {"RIGHTCLICK", 0x02}, {"MBUTTON", 0x04},   {"MIDDLECLICK", 0x04},
    {"XBUTTON1", 0x05},   {"XBUTTON2", 0x06},
};

// Full Unicode upper-casing: "ſhift" is SHIFT. Invalid UTF-8 is no name at all.
std::optional<std::string> upper_case(const std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string result = upper ? upper : "";
    g_free(upper);
    return result;
}

std::int32_t saturate(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

std::vector<std::uint16_t> parse_shortcut_keys(const std::vector<std::string>& names) {
    std::vector<std::uint16_t> codes;
    for (const std::string& name : names) {
        const auto upper = upper_case(name);
        if (!upper) continue;
        if (upper->size() == 1) {
            const char c = (*upper)[0];
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                codes.push_back(static_cast<std::uint16_t>(c));
                continue;
            }
        }
        for (const KeyName& key : kShortcutKeyNames) {
            if (key.name == *upper) {
                codes.push_back(key.code);
                break;
            }
        }
    }
    return codes;
}

common::Json set_magic_capture_shortcut(MagicShortcutState& state, const std::vector<std::string>& names) {
    auto codes = parse_shortcut_keys(names);
    if (codes.size() >= 2) state.keys = std::move(codes);
    return nullptr;
}

common::Json set_magic_capture_shortcut(common::Locked<MagicShortcutState>& state,
                                        const std::vector<std::string>& names) {
    auto codes = parse_shortcut_keys(names);
    if (codes.size() >= 2) state.with([&](MagicShortcutState& s) { s.keys = std::move(codes); });
    return nullptr;
}

ArmStep next_arm_state(ArmState state, bool held_down, bool trigger_down) {
    if (!held_down) return {trigger_down ? state : ArmState::idle, false};
    if (!trigger_down) return {ArmState::armed, false};
    if (state == ArmState::armed) return {ArmState::fired, true};
    return {state, false};
}

std::pair<std::int32_t, std::int32_t> page_point(std::int32_t cursor_x, std::int32_t cursor_y,
                                                 const screen::WindowState& window) {
    const double scale = screen::scale_to_compute(window.scale_factor);
    const double origin_x = std::isfinite(window.x) ? window.x : 0.0;
    const double origin_y = std::isfinite(window.y) ? window.y : 0.0;
    return {saturate((cursor_x - origin_x) / scale), saturate((cursor_y - origin_y) / scale)};
}

std::vector<platform::KeyEvent> copy_keys() {
    using namespace platform;
    return {key_down(vk::kControl), key_down(vk::kC), key_up(vk::kC), key_up(vk::kControl)};
}

CopyOutcome finish_copy(const ClipboardSave& saved, bool changed, std::optional<std::string> text_now) {
    if (!changed) return {};
    CopyOutcome outcome{std::move(text_now).value_or(""), Restore::nothing};
    if (saved.everything)
        outcome.restore = Restore::everything;
    else if (saved.text && !saved.text->empty())
        outcome.restore = Restore::text;
    return outcome;
}

namespace {

// The copy both forms share: the selection without a key when it can be had so; else `keys` sent
// in order, then the wait, then the clipboard put back.
std::string copy_with(CaptureDesk& desk, const common::Clock& clock,
                      std::initializer_list<std::vector<platform::KeyEvent>> keys, std::chrono::milliseconds wait,
                      bool after_shortcut) {
    if (auto text = desk.selection_without_keys()) return *text;
    if (after_shortcut) {
        const auto until = clock.now() + kShortcutLetGo;
        while (desk.other_keys_held() && clock.now() < until) clock.sleep_for(kShortcutLook);
    }
    const std::uint64_t before = desk.clipboard_sequence();
    const ClipboardSave saved = desk.save_clipboard();
    for (const auto& send : keys) desk.send(send);
    clock.sleep_for(wait);
    const bool changed = desk.clipboard_sequence() != before;
    CopyOutcome outcome = finish_copy(saved, changed, changed ? desk.read_clipboard_text() : std::nullopt);
    if (outcome.restore != Restore::nothing) desk.restore_clipboard(saved, outcome.restore);
    return std::move(outcome.text);
}

}  // namespace

std::string copy_selection(CaptureDesk& desk, const common::Clock& clock) {
    return copy_with(desk, clock, {copy_keys()}, kCopyWait, false);
}

std::string grab_selection(CaptureDesk& desk, const common::Clock& clock) {
    return trim_copied_text(copy_with(desk, clock, {grab_release_keys(), copy_keys()}, kGrabWait, true));
}

void fire_capture(CaptureDesk& desk, const common::Clock& clock) {
    const auto cursor = desk.cursor().value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
    const auto [x, y] = page_point(cursor.first, cursor.second, desk.window_state());
    std::string text = copy_selection(desk, clock);
    common::Json payload = common::Json::object();
    payload["text"] = std::move(text);
    payload["x"] = x;
    payload["y"] = y;
    desk.emit(std::move(payload));
}

void CaptureWatcher::poll() {
    const std::vector<std::uint16_t> keys = keys_->get().keys;
    if (keys.size() < 2) {
        clock_.sleep_for(kPollPause);
        return;
    }
    const std::vector<platform::VirtualKey> asked(keys.begin(), keys.end());
    const std::vector<bool> down = keyboard_.held(asked);
    bool held_down = true;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) held_down = held_down && down[i];
    const bool trigger_down = down[keys.size() - 1];
    const ArmStep step = next_arm_state(state_, held_down, trigger_down);
    state_ = step.next;
    if (step.fire) fire_capture(desk_, clock_);

    bool any_down = false;
    for (std::size_t i = 0; i < keys.size(); ++i) any_down = any_down || down[i];
    if (any_down || step.fire || !keyboard_.wait_for_input()) clock_.sleep_for(kPollPause);
}

}  // namespace pivra
