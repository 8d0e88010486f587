#pragma once
// Microphones for the voice tests: devices with a chosen name and format whose opens fail, wait
// or succeed as the test scripts them, and whose streams replay prepared audio in fixed buffers
// on a thread of their own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "platform/microphones.hpp"

namespace fakes {

// A door a test opens once; everyone who waits at it goes on then.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Waits, with a bound, until done() holds.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Time for threads that pause in steps: a pause moves the clock on and yields for a moment
// instead of sleeping it out.
class SteppingClock final : public common::Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(elapsed_.load())); }
    void sleep_for(std::chrono::nanoseconds duration) const override {
        elapsed_ += duration.count();
        {
            std::lock_guard lock(mutex_);
            pauses_.push_back(duration);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Pauses of the given length so far.
    int pauses_of(std::chrono::nanoseconds duration) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (auto p : pauses_) n += p == duration;
        return n;
    }

private:
    mutable std::atomic<std::int64_t> elapsed_{0};
    mutable std::mutex mutex_;
    mutable std::vector<std::chrono::nanoseconds> pauses_;
};

struct FakeMicrophone {
    std::optional<std::string> name;  // none: the name cannot be read
    platform::InputConfig config{48000, 2, platform::SampleFormat::f32};
    std::optional<std::string> config_error;
    // Runs at every open, before anything else; may wait; an answer fails that open with it.
    std::function<std::optional<std::string>(int open)> on_open;
    std::optional<std::string> build_error;
    std::optional<std::string> play_error;
    // What each stream delivers once it plays, as interleaved values of the config's format.
    std::vector<float> audio_f32;
    std::vector<std::int16_t> audio_i16;
    std::size_t frames_per_buffer = 480;

    std::atomic<int> opens{0};
    std::atomic<int> live_streams{0};
    std::atomic<std::size_t> buffers_delivered{0};

    // The running stream's error callback fires with text.
    void fail_stream(const std::string& text) {
        std::function<void(const std::string&)> error;
        {
            std::lock_guard lock(mutex);
            error = running_error;
        }
        if (error) error(text);
    }

    std::mutex mutex;
    std::function<void(const std::string&)> running_error;
};

class FakeStream final : public platform::InputStream {
public:
    FakeStream(std::shared_ptr<FakeMicrophone> microphone, platform::StreamCallbacks callbacks)
        : microphone_(std::move(microphone)), callbacks_(std::move(callbacks)) {
        ++microphone_->live_streams;
    }
    ~FakeStream() override {
        if (replay_.joinable()) replay_.join();
        {
            std::lock_guard lock(microphone_->mutex);
            microphone_->running_error = nullptr;
        }
        --microphone_->live_streams;
    }

    std::optional<platform::AudioError> play() override {
        if (microphone_->play_error) return platform::AudioError{*microphone_->play_error};
        {
            std::lock_guard lock(microphone_->mutex);
            microphone_->running_error = callbacks_.error;
        }
        replay_ = std::thread([this] { replay(); });
        return std::nullopt;
    }

private:
    template <class T>
    void deliver(const std::vector<T>& audio, const std::function<void(std::span<const T>)>& callback) {
        const std::size_t step = microphone_->frames_per_buffer * microphone_->config.channels;
        for (std::size_t at = 0; at < audio.size(); at += step) {
            callback(std::span<const T>(audio.data() + at, std::min(step, audio.size() - at)));
            ++microphone_->buffers_delivered;
        }
    }
    void replay() {
        if (callbacks_.data_f32) deliver(microphone_->audio_f32, callbacks_.data_f32);
        if (callbacks_.data_i16) deliver(microphone_->audio_i16, callbacks_.data_i16);
    }

    std::shared_ptr<FakeMicrophone> microphone_;
    platform::StreamCallbacks callbacks_;
    std::thread replay_;
};

class FakeDevice final : public platform::InputDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeMicrophone> microphone) : microphone_(std::move(microphone)) {}

    std::optional<std::string> name() override { return microphone_->name; }
    platform::AudioResult<platform::InputConfig> default_config() override {
        const int open = ++microphone_->opens;
        if (microphone_->on_open)
            if (auto error = microphone_->on_open(open)) return platform::AudioError{*error};
        if (microphone_->config_error) return platform::AudioError{*microphone_->config_error};
        return microphone_->config;
    }
    platform::AudioResult<std::unique_ptr<platform::InputStream>> build_input_stream(
        const platform::InputConfig&, platform::StreamCallbacks callbacks) override {
        if (microphone_->build_error) return platform::AudioError{*microphone_->build_error};
        return std::unique_ptr<platform::InputStream>(std::make_unique<FakeStream>(microphone_, std::move(callbacks)));
    }

private:
    std::shared_ptr<FakeMicrophone> microphone_;
};

class FakeMicrophones final : public platform::Microphones {
public:
    std::vector<std::shared_ptr<FakeMicrophone>> devices;
    std::shared_ptr<FakeMicrophone> default_device;
    std::optional<std::string> enumeration_error;

    std::shared_ptr<FakeMicrophone> add(std::optional<std::string> name) {
        auto microphone = std::make_shared<FakeMicrophone>();
        microphone->name = std::move(name);
        devices.push_back(microphone);
        return microphone;
    }

    std::unique_ptr<platform::InputDevice> default_input() override {
        if (!default_device) return nullptr;
        return std::make_unique<FakeDevice>(default_device);
    }
    platform::AudioResult<std::vector<std::unique_ptr<platform::InputDevice>>> input_devices() override {
        if (enumeration_error) return platform::AudioError{*enumeration_error};
        std::vector<std::unique_ptr<platform::InputDevice>> list;
        for (auto& microphone : devices) list.push_back(std::make_unique<FakeDevice>(microphone));
        return list;
    }
};

}  // namespace fakes
