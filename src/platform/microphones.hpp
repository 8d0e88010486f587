#pragma once
// The microphones of the machine, as the recorder sees them: which input devices exist, which one
// the system takes by default, the format a device delivers, and capture streams that call back
// with buffers of interleaved samples on a thread of their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// What went wrong, in the audio system's own words.
struct AudioError {
    std::string text;
};

template <class T>
using AudioResult = std::variant<T, AudioError>;

enum class SampleFormat { i16, f32, other };

// How a device delivers audio when nothing else is asked of it.
struct InputConfig {
    std::uint32_t sample_rate = 0;  // frames per second
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::f32;
};

// Called on the stream's own thread: exactly one of the data callbacks, the one of the stream's
// format, once for every captured buffer; the error callback at most once, when the running
// stream fails.
struct StreamCallbacks {
    std::function<void(std::span<const std::int16_t>)> data_i16;
    std::function<void(std::span<const float>)> data_f32;
    std::function<void(const std::string&)> error;
};

// A built capture stream. Destroying it stops the capture, and the callbacks with what they hold
// are released before the destructor returns; never destroy it from one of its callbacks.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Starts the capture; the error when it did not start.
    virtual std::optional<AudioError> play() = 0;
};

class InputDevice {
public:
    virtual ~InputDevice() = default;
    // The display name; none when it cannot be read.
    virtual std::optional<std::string> name() = 0;
    virtual AudioResult<InputConfig> default_config() = 0;
    // A stream in the given configuration (one the device gave as its default).
    virtual AudioResult<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                                         StreamCallbacks callbacks) = 0;
};

class Microphones {
public:
    virtual ~Microphones() = default;
    // The system's default capture device; none when there is none (or no audio system to ask).
    virtual std::unique_ptr<InputDevice> default_input() = 0;
    // The devices that can capture, in the system's order.
    virtual AudioResult<std::vector<std::unique_ptr<InputDevice>>> input_devices() = 0;
};

// For a program that has no sound system at all.
class NoMicrophones final : public Microphones {
public:
    std::unique_ptr<InputDevice> default_input() override { return nullptr; }
    AudioResult<std::vector<std::unique_ptr<InputDevice>>> input_devices() override {
        return std::vector<std::unique_ptr<InputDevice>>{};
    }
};

// The microphones of the desktop's sound server. Any thread may use it.
std::shared_ptr<Microphones> system_microphones();

}  // namespace platform
