// The recording commands through the dispatcher, over a fake host (its timers and its one worker
// run by hand) and fake microphones.

#include <gtest/gtest.h>

#include "fakes/fake_microphones.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"

namespace pivra {
namespace {

using namespace std::chrono_literals;
using testing::Call;
using testing::FakeHost;

class VoiceCommands : public ::testing::Test {
protected:
    FakeHost host;
    std::shared_ptr<fakes::FakeMicrophones> microphones = std::make_shared<fakes::FakeMicrophones>();

    void SetUp() override { host.microphone_system = microphones; }
    void TearDown() override {
        host.voice.recording->set(false);
        // Recorders let go within a keep-alive period.
        EXPECT_TRUE(fakes::eventually([&] {
            for (auto& m : microphones->devices)
                if (m->live_streams != 0) return false;
            return true;
        }));
        std::this_thread::sleep_for(60ms);
    }

    Call call(const std::string& name, common::Json arguments = common::Json::object()) {
        Call c(name, std::move(arguments));
        EXPECT_TRUE(dispatch(host, c.request));
        c.release();
        return c;
    }
    static std::string answer(const Call& c) {
        if (c.answers->size() != 1) return "answers: " + std::to_string(c.answers->size());
        const auto& a = c.answers->front();
        return (a.ok ? "" : "error: ") + common::dump_json(a.value);
    }
};

TEST_F(VoiceCommands, AStartWaitingOnASlowMicrophoneHoldsNoWorker) {
    auto microphone = microphones->add("Slow Mic");
    microphones->default_device = microphone;
    auto gate = std::make_shared<fakes::Gate>();
    microphone->on_open = [gate](int) {
        gate->wait();
        return std::optional<std::string>();
    };

    const auto start = call("start_voice_recording");
    host.run_tasks();
    EXPECT_TRUE(start.answers->empty());

    // The one worker is free: another asynchronous command answers meanwhile.
    const auto pause = call("pause_voice_recording");
    host.run_tasks();
    EXPECT_EQ(answer(pause), "null");

    host.advance(4999ms);
    EXPECT_TRUE(start.answers->empty());
    host.advance(1ms);
    EXPECT_EQ(answer(start),
              "error: \"VOICE_DEVICE_UNAVAILABLE: Microphone did not respond in time. Try again in a moment.\"");
    EXPECT_FALSE(host.voice.recording->get());
    gate->open();  // the late stream is released at the recorder's first look
}

TEST_F(VoiceCommands, RecordStopAndCancelAfterTheirWaits) {
    auto microphone = microphones->add("USB Mic");
    microphone->audio_f32.assign(480 * 2 * 10, 0.5f);
    microphones->default_device = microphone;

    const auto devices = call("get_audio_devices");
    EXPECT_EQ(answer(devices), R"(["USB Mic"])");

    const auto start = call("start_voice_recording", {{"deviceName", "USB Mic"}});
    host.run_tasks();
    ASSERT_TRUE(fakes::eventually([&] { return start.answers->size() == 1; }));
    EXPECT_EQ(answer(start), "null");
    ASSERT_TRUE(fakes::eventually([&] { return microphone->buffers_delivered == 10; }));

    const auto health = call("get_voice_recording_health");
    EXPECT_EQ(answer(health), R"({"is_recording":true,"sample_count":1600,"last_error":null})");
    const auto snapshot = call("get_voice_snapshot_since", {{"offset", 1599}});
    ASSERT_EQ(snapshot.answers->size(), 1u);
    EXPECT_EQ(snapshot.answers->front().value[1], 1600);

    const auto stop = call("stop_voice_recording");
    host.run_tasks();
    EXPECT_FALSE(host.voice.recording->get());
    host.advance(119ms);
    host.run_tasks();
    EXPECT_TRUE(stop.answers->empty());
    host.advance(1ms);
    host.run_tasks();
    ASSERT_EQ(stop.answers->size(), 1u);
    EXPECT_EQ(stop.answers->front().value[1], 0.5);
    EXPECT_EQ(stop.answers->front().value[0].get<std::string>().size(), (68u + 6400u + 2) / 3 * 4);

    const auto cancel = call("cancel_voice_recording");
    host.run_tasks();
    host.advance(149ms);
    EXPECT_TRUE(cancel.answers->empty());
    host.advance(1ms);
    EXPECT_EQ(answer(cancel), "null");

    const auto bad = call("get_voice_snapshot_since", {{"offset", -1}});
    EXPECT_FALSE(bad.answers->front().ok);
}

}  // namespace
}  // namespace pivra
