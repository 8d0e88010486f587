#pragma once
// Microphone input: a capture stream's buffers mixed to mono and picked at 16,000 values a second
// into the recording's samples, and a failure of the running stream kept as the recording's last
// error.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/microphones.hpp"
#include "voice/voice_state.hpp"

namespace pivra::voice {

inline constexpr float kOutputRate = 16000.0f;
inline constexpr std::string_view kUnsupportedFormat = "unsupported sample format";

using LogLine = std::function<void(std::string_view)>;

// What the data callback of one stream owns. position and step belong to that callback alone.
struct AudioSink {
    Cell<bool> paused;
    Cell<std::uint64_t> recording_id;
    Cell<SampleBuffer> samples;
    std::uint64_t own_recording_id = 0;
    std::uint64_t channels = 1;
    float position = 0.0f;  // in input frames, from the first frame of the next buffer
    float step = 1.0f;      // input frames per output value
};

// The data callbacks. Each appended value is the channel mean of the first frame at or after the
// position: no interpolation and no filter.
void append_audio_f32(AudioSink& sink, std::span<const float> buffer);
void append_audio_i16(AudioSink& sink, std::span<const std::int16_t> buffer);

// Makes sure about half a second of samples fits without a new block, so the audio callback does
// not allocate: called by the recorder every 50 ms. Allocates outside the samples lock.
void keep_room_for_samples(const Cell<SampleBuffer>& samples);

// The error callback of a stream: one "[voice] " line and the recording's last error, written
// only while the stream's recording is still the current one.
void record_stream_error(const Cell<std::optional<std::string>>& last_error, const Cell<std::uint64_t>& recording_id,
                         std::uint64_t own_recording_id, const std::string& error, const LogLine& log);

// What a recording hands to each stream it opens.
struct StreamHandles {
    Cell<std::optional<std::string>> last_error;
    Cell<SampleBuffer> samples;
    Cell<bool> paused;
    Cell<std::uint64_t> recording_id;
    std::uint64_t own_recording_id = 0;
    LogLine log;
};

using OpenedStream = std::variant<std::unique_ptr<platform::InputStream>, std::string>;

// A running stream in the device's default configuration, or the error text.
OpenedStream open_input_stream(platform::InputDevice& device, const StreamHandles& handles);

}  // namespace pivra::voice
