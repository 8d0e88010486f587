// Feeds arbitrary command names and payloads to the dispatcher over fakes. Fails on a crash, on a
// hang (libFuzzer's -timeout) and on any request that is not answered exactly once.
//
// Input: one flag byte (bit 0: the window exists, bit 1: it is on the screen, bit 2: the payload is
// raw bytes, bit 3: the voice state is not managed), then the command name up to the first
// newline, then the payload (JSON text unless bit 2 is set).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "dispatch fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pivra;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = rest.find('\n');
    const std::string_view name = rest.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

    shell::Payload payload;
    if (flags & 4) {
        payload = shell::Bytes(body.begin(), body.end());
    } else {
        common::ArgsJson json = common::ArgsJson::parse(body, nullptr, false);
        payload = json.is_discarded() ? common::ArgsJson() : std::move(json);
    }

    // A fresh host per input keeps runs reproducible and nothing piles up over a long run.
    testing::FakeHost host;
    testing::FakeWindow window;
    window.handle = (flags & 2) ? 7 : 0;
    host.window = (flags & 1) ? &window : nullptr;
    host.voice_managed = !(flags & 8);

    testing::Call call{std::string(name), std::move(payload)};
    if (!dispatch(host, call.request)) {
        // The shell refuses it by name.
        require(call.answers->empty() && host.tasks.empty(), "an unknown command was taken up");
        return 0;
    }
    call.release();
    // The tasks, every timer a body set, and what those start in turn (a timer on the main thread
    // may hand the rest to a worker).
    host.settle();
    host.close_dialog(std::nullopt);  // a dialog that opened is cancelled
    require(call.answers->size() == 1, "a request was not answered exactly once");
    const testing::Answer& answer = call.answers->front();
    require(answer.ok || answer.value.is_string(), "a failure was not answered with a text");
    if (!answer.ok) {
        // The dispatcher answers by itself, not through the reply's safety net, and an exception
        // is expected only from a state that is not managed.
        const auto& text = answer.value.get_ref<const std::string&>();
        require(text != "command " + std::string(name) + " ended without an answer", "the reply was dropped");
        require((flags & 8) || !text.starts_with(std::string(name) + " failed"), "a command threw");
    }
    (void)common::dump_json(answer.value);
    return 0;
}
