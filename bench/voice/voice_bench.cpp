// What recording costs: the audio callback per 10 ms buffer (and at worst over an hour of
// recording), a start against a local sound server and its first sample, the microphone list, and
// the stop of a 10-minute recording with the memory it takes, and the speech segmenter's share of
// the audio's time. Prints one line per figure with its budget.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include "common/json.hpp"
#include "common/log.hpp"
#include "platform/detached_thread.hpp"
#include "platform/microphones.hpp"
#include "shell/ipc.hpp"
#include "sound_server.hpp"
#include "voice_sink.hpp"
#include "voice/microphone_input.hpp"
#include "voice/recorder.hpp"
#include "voice/recording_control.hpp"
#include "voice/segmentation.hpp"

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
    AudioSink sink = pivra::testing::sink_for(state, 48000, 2);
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

// The calling thread's CPU time in user and in kernel mode (on a fresh page of memory: its first
// touch), and its page faults so far.
struct ThreadUsage {
    double user_ms = 0, system_ms = 0;
    long faults = 0;
};
ThreadUsage thread_usage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto to_ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {to_ms(usage.ru_utime), to_ms(usage.ru_stime), usage.ru_minflt};
}

// The stop's second half to the text that crosses to the page, as the shell writes it.
void long_stop(bool warm) {
    std::vector<double> walls, users, systems, faults;
    double peak_mb = 0, answer_mb = 0;
    for (int round = 0; round < (warm ? 6 : 5); ++round) {
        VoiceState state;
        state.samples->with([](SampleBuffer& s) {
            for (std::size_t i = 0; i < 16000 * 600; ++i) s.push_back(static_cast<float>(i % 1000) / 2000.0f);
        });
        const long before = status_kib("VmRSS");
        reset_peak();
        begin_stop(state);
        std::this_thread::sleep_for(kStopWait);
        const ThreadUsage used_before = thread_usage();
        const auto start = Clock::now();
        const std::string text = shell::answer_text(true, finish_stop(state).value);
        const auto took = Clock::now() - start;
        const ThreadUsage used_after = thread_usage();
        if (warm && round == 0) continue;  // the round that touches the memory first
        walls.push_back(ms(took));
        users.push_back(used_after.user_ms - used_before.user_ms);
        systems.push_back(used_after.system_ms - used_before.system_ms);
        faults.push_back(static_cast<double>(used_after.faults - used_before.faults));
        peak_mb = std::max(peak_mb, static_cast<double>(status_kib("VmHWM") - before) / 1024.0);
        answer_mb = static_cast<double>(text.size()) / 1048576.0;
    }
    if (warm) {
        std::printf("%-58s %10.1f ms (median; %0.0f page faults)\n", "the same, on memory touched before",
                    percentile(walls, 0.5), percentile(faults, 0.5));
        return;
    }
    report("stop of a 10-minute recording: answer text after the wait", percentile(walls, 0.5), "ms", 150);
    std::printf("%-58s %10.1f ms user, %0.1f ms kernel, %0.0f page faults (medians)\n",
                "stop of a 10-minute recording: of which", percentile(users, 0.5), percentile(systems, 0.5),
                percentile(faults, 0.5));
    std::printf("%-58s %10.1f MB (recording %0.1f MB, answer %0.1f MB)\n",
                "stop of a 10-minute recording: peak memory above before", peak_mb, 16000.0 * 600 * 4 / 1048576.0,
                answer_mb);

    // What this machine charges for memory touched for the first time, which the two texts of a
    // stop (the Base64 and the answer) cannot avoid.
    std::vector<double> touches;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        auto fresh = std::make_unique<char[]>(static_cast<std::size_t>(answer_mb * 1048576.0));
        std::fill_n(fresh.get(), static_cast<std::size_t>(answer_mb * 1048576.0), 'A');
        touches.push_back(ms(Clock::now() - start));
        volatile char keep = fresh[0];
        (void)keep;
    }
    std::printf("%-58s %10.1f ms (median)\n", "first touch of as much fresh memory as the answer",
                percentile(touches, 0.5));
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct SegmentationCost {
    double cpu_seconds = 0;
    double slowest_ms = 0;      // wall time
    double slowest_cpu_ms = 0;  // the same call's own CPU time, which a loaded machine does not inflate
    int segments = 0;
};

// Grows the recording by `add` (which appends some samples and answers false at the end) and asks
// for the next segment every 4,000 samples, as the page polls every 250 ms, from the last answer's
// end. Times the calls only.
template <class Add>
SegmentationCost poll_segments(const VoiceState& state, Add&& add) {
    SegmentationCost cost;
    std::uint64_t offset = 0;
    std::size_t next_poll = 4000;
    const auto count = [&] { return state.samples->with([](const SampleBuffer& s) { return s.size(); }); };
    while (add()) {
        if (count() < next_poll) continue;
        next_poll += 4000;
        const double cpu = thread_cpu_seconds();
        const auto start = Clock::now();
        const auto outcome = get_voice_next_segment(state, offset, false);
        const double wall = ms(Clock::now() - start);
        const double used = thread_cpu_seconds() - cpu;
        if (wall > cost.slowest_ms) {
            cost.slowest_ms = wall;
            cost.slowest_cpu_ms = used * 1000;
        }
        cost.cpu_seconds += used;
        if (outcome.value["ready"] == true) offset = outcome.value["end_offset"].get<std::uint64_t>();
        cost.segments += outcome.value["is_speech"] == true;
    }
    return cost;
}

void segmentation() {
    // Real-time factor shown as CPU milliseconds per second of audio: under 1 is under 0.001.
    // The spoken fixture: espeak-ng with a second of silence each side, 48 kHz stereo through the picker.
    std::string pattern = "/tmp/pivra-segment-bench.XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    const auto bytes = testing_audio::speech(pattern, "floating-point", 32, 48000, 2, 1);
    std::filesystem::remove_all(pattern);
    std::vector<float> audio(bytes.size() / sizeof(float));
    std::memcpy(audio.data(), bytes.data(), audio.size() * sizeof(float));

    SegmentationCost slowest;
    {
        VoiceState state;
        AudioSink sink = pivra::testing::sink_for(state, 48000, 2);
        std::size_t at = 0;
        const auto cost = poll_segments(state, [&] {
            if (at >= audio.size()) return false;
            const std::size_t n = std::min<std::size_t>(960, audio.size() - at);
            append_audio_f32(sink, std::span<const float>(audio.data() + at, n));
            at += n;
            return true;
        });
        const double seconds = static_cast<double>(audio.size()) / 2 / 48000;
        report("segmentation, spoken fixture: CPU ms per second of audio", cost.cpu_seconds * 1000 / seconds, "ms", 1);
        slowest = cost;
    }
    {
        // Ten minutes of unbroken noise at speech level: every call rescans the open utterance
        // until it is cut at 10 s.
        VoiceState state;
        std::uint32_t seed = 12345;
        std::size_t appended = 0;
        const std::size_t total = 10 * 60 * 16000;
        const auto cost = poll_segments(state, [&] {
            if (appended >= total) return false;
            state.samples->with([&](SampleBuffer& s) {
                for (int i = 0; i < 160; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    s.push_back((static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.3f);
                }
            });
            appended += 160;
            return true;
        });
        report("segmentation, 10 min of speech-level noise: CPU ms per s", cost.cpu_seconds * 1000 / 600.0, "ms", 1);
        std::printf("%-58s %10d\n", "  segments cut from the noise", cost.segments);
        if (cost.slowest_ms > slowest.slowest_ms) slowest = cost;
    }
    report("segmentation: slowest call", slowest.slowest_ms, "ms", 2);
    std::printf("%-58s %10.3f ms\n", "  its own CPU time", slowest.slowest_cpu_ms);
}

}  // namespace

int main() {
    segmentation();
    data_callback();
    long_stop(false);
    // Then once more with freed memory kept by the allocator: what the stop itself costs where
    // fresh memory is cheap.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    long_stop(true);
    local_server();
}
