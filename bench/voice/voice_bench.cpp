// What recording costs: the audio callback per 10 ms buffer (and at worst over an hour of
// recording), a start against a local sound server and its first sample, the microphone list, and
// the stop of a 10-minute recording with the memory it takes. Prints one line per figure with its
// budget.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "common/log.hpp"
#include "platform/detached_thread.hpp"
#include "platform/microphones.hpp"
#include "sound_server.hpp"
#include "voice/microphone_input.hpp"
#include "voice/recorder.hpp"
#include "voice/recording_control.hpp"

using namespace pivra::voice;
using Clock = std::chrono::steady_clock;

namespace {

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void report(const char* what, double value, const char* unit, double budget) {
    std::printf("%-58s %10.3f %s  (budget %g %s) %s\n", what, value, unit, budget, unit,
                value <= budget ? "ok" : "OVER");
}

// A field of /proc/self/status in KiB: VmHWM (the peak) or VmRSS.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void data_callback() {
    VoiceState state;
    AudioSink sink;
    sink.paused = state.paused;
    sink.recording_id = state.recording_id;
    sink.samples = state.samples;
    sink.channels = 2;
    sink.step = 3.0f;
    std::vector<float> buffer(480 * 2);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;

    // An hour of 10 ms buffers, each timed; the samples grow to 57.6 million values meanwhile.
    const std::size_t calls = 360'000;
    std::vector<double> times;
    times.reserve(calls);
    for (std::size_t i = 0; i < calls; ++i) {
        if (i % 5 == 0) keep_room_for_samples(state.samples);  // the recorder, every 50 ms of audio
        const auto start = Clock::now();
        append_audio_f32(sink, buffer);
        times.push_back(us(Clock::now() - start));
    }
    report("data callback, 480 stereo frames at 48 kHz: median", percentile(times, 0.5), "us", 2);
    report("data callback over an hour of recording: 99.99th percentile", percentile(times, 0.9999), "us", 100);
    report("data callback over an hour of recording: slowest", *std::max_element(times.begin(), times.end()), "us",
           100);

}

void local_server() {
    testing_audio::SoundServer server;
    const auto mic = server.add_pipe_source("bench_mic", "Bench Mic", "float32le", 48000, 2);
    server.set_default_source("bench_mic");
    // Silence in real time for as long as the starts run.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        testing_audio::Feeder feed(mic.fifo, 48000 * 2 * 4, true);
        const std::vector<unsigned char> piece(48000 * 2 * 4 / 10, 0);
        while (feeding) feed.feed(piece);
    });

    auto microphones = platform::system_microphones();
    std::vector<double> listing;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        const auto devices = get_audio_devices(*microphones);
        listing.push_back(ms(Clock::now() - start));
        if (!devices.ok) std::printf("get_audio_devices failed: %s\n", devices.value.dump().c_str());
    }
    report("get_audio_devices: median", percentile(listing, 0.5), "ms", 5);

    RecorderServices services;
    services.microphones = microphones;
    services.clock = std::make_shared<common::SystemClock>();
    services.log = [](std::string_view line) { common::log_line(line); };
    services.start_thread = platform::start_detached_thread;
    std::vector<double> answers, first_samples;
    for (int i = 0; i < 15; ++i) {
        VoiceState state;
        std::mutex mutex;
        std::optional<Clock::time_point> answered;
        const auto start = Clock::now();
        auto pending = start_voice_recording(state, services, std::nullopt, [&](shell::Outcome) {
            std::lock_guard lock(mutex);
            answered = Clock::now();
        });
        while (state.samples->with([](const SampleBuffer& s) { return s.empty(); }) &&
               Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto first = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (answered) {
                answers.push_back(ms(*answered - start));
                first_samples.push_back(ms(first - *answered));
            }
        }
        begin_cancel(state);
        std::this_thread::sleep_for(kCancelWait);
    }
    feeding = false;
    feeder.join();
    if (answers.empty()) return;
    report("start against the local server: median answer", percentile(answers, 0.5), "ms", 100);
    report("first sample after the answer: median", percentile(first_samples, 0.5), "ms", 50);
    report("first sample after the answer: slowest", *std::max_element(first_samples.begin(), first_samples.end()),
           "ms", 50);
}

void long_stop() {
    VoiceState state;
    state.samples->with([](SampleBuffer& s) {
        for (std::size_t i = 0; i < 16000 * 600; ++i) s.push_back(static_cast<float>(i % 1000) / 2000.0f);
    });
    const long before = status_kib("VmRSS");
    reset_peak();
    begin_stop(state);
    std::this_thread::sleep_for(kStopWait);
    const auto start = Clock::now();
    const auto outcome = finish_stop(state);
    const std::string text = common::dump_json(outcome.value);
    const auto took = Clock::now() - start;
    report("stop of a 10-minute recording: answer text after the wait", ms(took), "ms", 150);
    std::printf("%-58s %10.1f MB (recording %0.1f MB, answer %0.1f MB)\n", "stop of a 10-minute recording: peak memory above before",
                static_cast<double>(status_kib("VmHWM") - before) / 1024.0, 16000.0 * 600 * 4 / 1048576.0,
                static_cast<double>(text.size()) / 1048576.0);
}

}  // namespace

int main() {
    data_callback();
    long_stop();
    local_server();
}
