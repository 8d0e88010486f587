#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "lib/boot.hpp"

namespace pivra {
namespace {

using common::Json;
using testing::Call;
using testing::FakeHost;
using testing::FakeWindow;

struct Dispatched {
    bool known = false;
    bool answered_at_once = false;  // before any task ran
    std::vector<testing::Answer> answers;
};

Dispatched dispatch_call(FakeHost& host, std::string name, shell::Payload payload) {
    Call call(std::move(name), std::move(payload));
    Dispatched result;
    result.known = dispatch(host, call.request);
    result.answered_at_once = !call.answers->empty();
    call.release();
    host.settle();
    host.close_dialog(std::nullopt);  // a dialog that opened is cancelled
    result.answers = *call.answers;
    return result;
}

// The one answer of a call, as the page would receive it.
std::string answer_text(const Dispatched& d) {
    if (d.answers.size() != 1) return "<" + std::to_string(d.answers.size()) + " answers>";
    return (d.answers[0].ok ? "ok " : "err ") + common::dump_json(d.answers[0].value);
}

TEST(Dispatcher, HasEveryCommandAndRunsEachWhereItBelongs) {
    struct Row {
        const char* name;
        bool async;
    };
    const Row rows[] = {
        {"show_main_window", false},
        {"get_screen_metrics", false},
        {"update_window_state", false},
        {"update_interaction_zones", false},
        {"set_quick_access_click_away", false},
        {"recalibrate_window_bounds", false},
        {"consume_pending_deep_links", false},
        {"bring_pivra_to_top", false},
        {"get_open_windows", false},
        {"open_external_url", false},
        {"close_window", false},
        {"close_window_by_handle", false},
        {"focus_window", false},
        {"focus_window_by_handle", false},
        {"get_cursor_position", false},
        {"register_dwm_thumbnail", false},
        {"unregister_dwm_thumbnail", false},
        {"get_window_transition_data", true},
        {"get_start_apps", false},
        {"get_uwp_icon", true},  // decodes a picture file
        {"get_process_icon", true},
        {"launch_application", false},
        {"open_file_location", true},  // asks the file manager over the bus
        {"select_executable_file", true},
        {"detect_hardware_capability", false},
        {"diagnose_app_entry", false},
        {"capture_window", true},
        {"capture_area", true},
        {"capture_fullscreen", true},
        {"check_text_field_focus", false},
        {"grab_selected_text", true},
        {"set_magic_capture_shortcut", false},
        {"type_text_at_cursor", false},
        {"get_audio_devices", false},
        {"get_voice_snapshot_since", false},
        {"get_voice_recording_health", false},
        {"get_voice_next_segment", false},
        {"start_voice_recording", true},
        {"stop_voice_recording", true},
        {"pause_voice_recording", true},
        {"resume_voice_recording", true},
        {"cancel_voice_recording", true},
    };
    std::vector<std::string_view> expected;
    for (const Row& row : rows) expected.push_back(row.name);
    EXPECT_EQ(command_names(), expected);

    FakeWindow window;
    FakeHost host;
    host.window = &window;
    for (const Row& row : rows) {
        Dispatched d = dispatch_call(host, row.name, Json::object());
        EXPECT_TRUE(d.known) << row.name;
        EXPECT_EQ(d.answered_at_once, !row.async) << row.name;
        EXPECT_EQ(d.answers.size(), 1u) << row.name;
    }
}

TEST(Dispatcher, RefusesNamesThatAreNotExactlyACommand) {
    FakeHost host;
    const std::vector<std::string> names = {"Show_main_window",
                                            " show_main_window",
                                            "show_main_window ",
                                            "SHOW_MAIN_WINDOW",
                                            "show_main_windo",
                                            "",
                                            std::string("show_main_window\0", 17),
                                            "plugin:window|show"};
    for (const std::string& name : names) {
        Call call(name, Json::object());
        EXPECT_FALSE(dispatch(host, call.request)) << name;
        EXPECT_TRUE(call.answers->empty()) << name;
        EXPECT_TRUE(host.tasks.empty()) << name;
    }
}

TEST(Dispatcher, AnswersArgumentFailuresInTheReadersWordsAndStoresNothing) {
    const Json one = 1;
    struct Row {
        const char* name;
        shell::Payload payload;
        const char* answer;
    };
    const Row rows[] = {
        // The first argument that cannot be read ends the call: y is never looked at.
        {"update_window_state", Json{{"scaleFactor", 1}, {"x", "0"}, {"y", "bad"}},
         "invalid args `x` for command `update_window_state`: expected a number, found a string"},
        {"update_window_state", Json{{"scaleFactor", 1}, {"x", nullptr}, {"y", 0}},
         "invalid args `x` for command `update_window_state`: expected a number, found null"},
        {"update_window_state", Json{{"scaleFactor", 1}, {"x", 0}, {"y", 0}, {"width", "10"}},
         "invalid args `width` for command `update_window_state`: expected a number or null, found a string"},
        // A payload that is not an object has no keys.
        {"update_window_state", Json::array({1, 2, 3}),
         "invalid args `scaleFactor` for command `update_window_state`: command update_window_state missing "
         "required key scaleFactor"},
        {"update_window_state", Json("scaleFactor"),
         "invalid args `scaleFactor` for command `update_window_state`: command update_window_state missing "
         "required key scaleFactor"},
        {"update_window_state", shell::Bytes{1, 2},
         "invalid args `scaleFactor` for command `update_window_state`: command update_window_state expected a "
         "value for key scaleFactor but the IPC call used a bytes payload"},
        // zones is read before mode.
        {"update_interaction_zones", Json{{"zones", Json::parse("[[0,0,10,10]]")}, {"mode", "Ghost"}},
         "invalid args `mode` for command `update_interaction_zones`: expected one of the modes \"ghost\", "
         "\"floating\" or \"dashboard\", found a string"},
        {"update_interaction_zones", Json{{"zones", Json::parse("[[0,0,10]]")}, {"mode", "Ghost"}},
         "invalid args `zones` for command `update_interaction_zones`: expected a zone at index 0 (an object with "
         "numbers x, y, width and height, or an array of four numbers), found an array"},
        {"update_interaction_zones",
         Json{{"zones", Json::parse(R"([[0,0,1,1], {"x":0,"y":0,"width":10,"height":"1"}])")}, {"mode", "ghost"}},
         "invalid args `zones` for command `update_interaction_zones`: expected a zone at index 1 (an object with "
         "numbers x, y, width and height, or an array of four numbers), found an object"},
        {"update_interaction_zones", Json{{"zones", Json::parse(R"([{"x":0,"y":0,"width":10}])")}, {"mode", "ghost"}},
         "invalid args `zones` for command `update_interaction_zones`: expected a zone at index 0 (an object with "
         "numbers x, y, width and height, or an array of four numbers), found an object"},
        {"update_interaction_zones", Json{{"zones", Json::parse("[[0,0,1,1,1]]")}, {"mode", "ghost"}},
         "invalid args `zones` for command `update_interaction_zones`: expected a zone at index 0 (an object with "
         "numbers x, y, width and height, or an array of four numbers), found an array"},
        {"update_interaction_zones", Json{{"zones", Json::array()}, {"mode", Json{{"ghost", 1}}}},
         "invalid args `mode` for command `update_interaction_zones`: expected one of the modes \"ghost\", "
         "\"floating\" or \"dashboard\", found an object"},
        {"update_interaction_zones", Json{{"zones", Json::array()}, {"mode", Json{{"ghost", nullptr}, {"x", nullptr}}}},
         "invalid args `mode` for command `update_interaction_zones`: expected one of the modes \"ghost\", "
         "\"floating\" or \"dashboard\", found an object"},
        {"set_quick_access_click_away", Json{{"enabled", "true"}},
         "invalid args `enabled` for command `set_quick_access_click_away`: expected a boolean, found a string"},
        {"get_voice_next_segment", Json{{"offset", -1}, {"flush", false}},
         "invalid args `offset` for command `get_voice_next_segment`: expected an unsigned 64-bit integer, found "
         "the integer -1"},
        {"get_voice_next_segment", Json{{"offset", 1.5}, {"flush", false}},
         "invalid args `offset` for command `get_voice_next_segment`: expected an unsigned 64-bit integer, found "
         "the number 1.5"},
        {"get_voice_next_segment", Json{{"offset", 1.0}, {"flush", false}},
         "invalid args `offset` for command `get_voice_next_segment`: expected an unsigned 64-bit integer, found "
         "the number 1.0"},
        {"get_voice_next_segment", Json::parse(R"({"offset": 18446744073709551616, "flush": false})"),
         "invalid args `offset` for command `get_voice_next_segment`: expected an unsigned 64-bit integer, found "
         "the number 1.8446744073709552e+19"},
        {"get_voice_next_segment", Json{{"offset", 0}},
         "invalid args `flush` for command `get_voice_next_segment`: command get_voice_next_segment missing "
         "required key flush"},
        {"focus_window", Json{{"pid", 4294967296}},
         "invalid args `pid` for command `focus_window`: expected a process id from 0 to 4294967295, found the "
         "integer 4294967296"},
        {"close_window", Json{{"pid", -1}},
         "invalid args `pid` for command `close_window`: expected a process id from 0 to 4294967295, found the "
         "integer -1"},
        {"diagnose_app_entry", Json{{"hwnd", "1"}},
         "invalid args `hwnd` for command `diagnose_app_entry`: expected a window handle (a non-negative integer), "
         "found a string"},
        {"register_dwm_thumbnail", Json{{"srcHwnd", 1}},
         "invalid args `dstHwnd` for command `register_dwm_thumbnail`: command register_dwm_thumbnail missing "
         "required key dstHwnd"},
        {"launch_application", Json{{"process", "x"}, {"path", 5}},
         "invalid args `path` for command `launch_application`: expected a string or null, found the integer 5"},
        {"set_magic_capture_shortcut", Json{{"keys", Json::array({"A", 1})}},
         "invalid args `keys` for command `set_magic_capture_shortcut`: expected a string at index 1, found the "
         "integer 1"},
        // Asynchronous: read and refused in the task, in the same words.
        {"capture_window", Json{{"hwnd", -1}},
         "invalid args `hwnd` for command `capture_window`: expected a window handle (a non-negative integer), "
         "found the integer -1"},
        {"start_voice_recording", Json{{"deviceName", one}},
         "invalid args `deviceName` for command `start_voice_recording`: expected a string or null, found the "
         "integer 1"},
        {"get_process_icon", shell::Bytes{},
         "invalid args `path` for command `get_process_icon`: command get_process_icon expected a value for key "
         "path but the IPC call used a bytes payload"},
    };

    FakeWindow window;
    FakeHost host;
    host.window = &window;
    for (const Row& row : rows) {
        Dispatched d = dispatch_call(host, row.name, row.payload);
        EXPECT_EQ(answer_text(d), "err " + common::dump_json(Json(row.answer))) << row.name;
        EXPECT_EQ(host.interaction.window_state.get(), screen::WindowState{}) << row.name;
        EXPECT_TRUE(host.interaction.zones.get().empty()) << row.name;
        EXPECT_EQ(host.interaction.mode.get(), screen::InteractionMode::floating) << row.name;
        EXPECT_FALSE(host.interaction.quick_access_click_away.get()) << row.name;
    }
}

TEST(Dispatcher, ReadsEveryAcceptedArgumentForm) {
    // Each payload is read completely, so the answer is the body's (not built yet, unless given).
    struct Row {
        const char* name;
        Json payload;
        const char* answer = nullptr;  // the beginning of the answer's text
    };
    const Row rows[] = {
        {"launch_application", Json{{"process", "x"}}, "ok null"},
        {"launch_application", Json{{"process", "x"}, {"path", nullptr}, {"aumid", nullptr}}, "ok null"},
        {"launch_application", Json{{"process", "x"}, {"path", "/bin/x"}, {"aumid", "x.desktop"}}, "ok null"},
        {"get_voice_next_segment", Json::parse(R"({"offset": 18446744073709551615, "flush": true})"),
         R"(ok {"ready":true,"is_speech":false,"end_offset":0,"rms":0,"wav_b64":""})"},
        {"get_voice_snapshot_since", Json{{"offset", 0}}, R"(ok ["",0,0])"},
        {"focus_window", Json{{"pid", 4294967295u}}, "ok null"},
        {"close_window_by_handle", Json{{"hwnd", 0}}, "ok null"},
        {"set_magic_capture_shortcut", Json{{"keys", Json::array()}}, "ok null"},
        // Without microphones the recorder or the start's time-out answers, whichever comes first.
        {"start_voice_recording", Json{{"deviceName", nullptr}}, R"(err "VOICE_)"},
        {"type_text_at_cursor", Json{{"text", ""}, {"extra", Json::array()}}, "ok null"},
    };
    FakeHost host;
    for (const Row& row : rows) {
        const std::string expected =
            row.answer ? row.answer : "err " + common::dump_json(Json(std::string(row.name) + " is not available yet"));
        const std::string answer = answer_text(dispatch_call(host, row.name, row.payload));
        EXPECT_EQ(answer.substr(0, expected.size()), expected) << row.name << " " << row.payload.dump();
    }
}

TEST(Dispatcher, CommandsWithoutArgumentsIgnoreThePayload) {
    FakeWindow window;
    window.rect = {10, 20, 1920, 1080};
    window.scale = 2.0;
    FakeHost host;
    host.window = &window;
    const std::vector<shell::Payload> payloads = {
        Json::object(), Json{{"junk", 1}}, Json::array({1}), Json("x"), Json(42), Json(), shell::Bytes{0xff}};
    for (const char* name : {"get_screen_metrics", "consume_pending_deep_links", "bring_pivra_to_top"}) {
        const std::string expected = answer_text(dispatch_call(host, name, Json::object()));
        for (const auto& payload : payloads)
            EXPECT_EQ(answer_text(dispatch_call(host, name, payload)), expected) << name;
    }
}

TEST(Dispatcher, OverlayCommandsReachTheirState) {
    FakeWindow window;
    window.rect = {10, 20, 1920, 1080};
    window.scale = 2.0;
    FakeHost host;
    host.window = &window;

    EXPECT_EQ(answer_text(dispatch_call(host, "get_screen_metrics", Json::object())),
              R"(ok {"physical_x":10,"physical_y":20,"physical_width":1920,"physical_height":1080,)"
              R"("scale_factor":2.0,"logical_width":960.0,"logical_height":540.0})");

    // Both zone forms give the same zone; the mode is stored with them.
    for (const char* zones : {R"([[0, 0, 10, 10]])", R"([{"x": 0, "y": 0, "width": 10, "height": 10, "id": "a"}])"}) {
        host.interaction.zones.set({});
        Json payload{{"zones", Json::parse(zones)}, {"mode", "ghost"}};
        EXPECT_EQ(answer_text(dispatch_call(host, "update_interaction_zones", payload)), "ok null");
        EXPECT_EQ(host.interaction.zones.get(), (std::vector<screen::Zone>{{0, 0, 10, 10}})) << zones;
        EXPECT_EQ(host.interaction.mode.get(), screen::InteractionMode::ghost);
    }
    // The object form of a mode, and an empty list that leaves no zone taking input.
    Json payload{{"zones", Json::array()}, {"mode", Json{{"dashboard", nullptr}}}};
    EXPECT_EQ(answer_text(dispatch_call(host, "update_interaction_zones", payload)), "ok null");
    EXPECT_TRUE(host.interaction.zones.get().empty());
    EXPECT_EQ(host.interaction.mode.get(), screen::InteractionMode::dashboard);

    // width and height missing or null alike.
    Json missing{{"scaleFactor", 2}, {"x", 10}, {"y", 20}};
    Json null_sizes{{"scaleFactor", 2}, {"x", 10}, {"y", 20}, {"width", nullptr}, {"height", nullptr}};
    EXPECT_EQ(answer_text(dispatch_call(host, "update_window_state", missing)), "ok null");
    const screen::WindowState stored = host.interaction.window_state.get();
    host.interaction.window_state.set({});
    EXPECT_EQ(answer_text(dispatch_call(host, "update_window_state", null_sizes)), "ok null");
    EXPECT_EQ(host.interaction.window_state.get(), stored);
    EXPECT_EQ(stored, (screen::WindowState{2.0, 10, 20, 960, 540, true}));

    EXPECT_EQ(answer_text(dispatch_call(host, "set_quick_access_click_away", Json{{"enabled", true}})), "ok null");
    EXPECT_TRUE(host.interaction.quick_access_click_away.get());

    host.deep_links.pending.set({"pivra://auth?id_token=a", "pivra://b"});
    EXPECT_EQ(answer_text(dispatch_call(host, "consume_pending_deep_links", Json::object())),
              R"(ok ["pivra://auth?id_token=a","pivra://b"])");
    EXPECT_EQ(answer_text(dispatch_call(host, "consume_pending_deep_links", Json::object())), "ok []");

    // The fake host sees no desktop, so the fit cannot measure the window and says so.
    EXPECT_EQ(answer_text(dispatch_call(host, "recalibrate_window_bounds", Json::object())),
              R"(err "WINDOW_FIT_UNVERIFIED: drift 2147483647px")");
    EXPECT_EQ(host.lines, std::vector<std::string>{"[window_fit] fit_and_cache unverified (drift 2147483647px)"});
    host.lines.clear();

    // The process-wide reveal flag and boot instant: whoever marked the instant first, the line
    // counts from it.
    BOOT_INSTANT.mark(std::chrono::steady_clock::time_point(std::chrono::seconds(5)));
    host.clock = *BOOT_INSTANT.get() + std::chrono::milliseconds(1234);
    EXPECT_EQ(answer_text(dispatch_call(host, "show_main_window", Json::object())), "ok null");
    EXPECT_TRUE(WINDOW_REVEALED.load());
    EXPECT_EQ(host.lines, std::vector<std::string>{"[boot] window revealed by frontend at 1234ms"});
    const int focused = window.focused;
    EXPECT_EQ(answer_text(dispatch_call(host, "bring_pivra_to_top", Json::object())), "ok null");
    EXPECT_GT(window.focused, focused);
}

TEST(Dispatcher, AnswersOnceWhenTheBodyThrowsOrTheTaskIsDropped) {
    FakeHost host;
    host.voice_managed = false;
    EXPECT_EQ(answer_text(dispatch_call(host, "stop_voice_recording", Json::object())),
              R"(err "stop_voice_recording failed: state not managed")");
    EXPECT_EQ(answer_text(dispatch_call(host, "get_voice_recording_health", Json::object())),
              R"(err "get_voice_recording_health failed: state not managed")");

    // A task that never runs still answers, when the runtime lets go of it.
    Call call("capture_area", Json::object());
    ASSERT_TRUE(dispatch(host, call.request));
    call.release();
    EXPECT_TRUE(call.answers->empty());
    host.tasks.clear();
    ASSERT_EQ(call.answers->size(), 1u);
    EXPECT_FALSE((*call.answers)[0].ok);
    EXPECT_EQ((*call.answers)[0].value, "command capture_area ended without an answer");
}

}  // namespace
}  // namespace pivra
