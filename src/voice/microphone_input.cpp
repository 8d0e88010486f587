// Built with -ffp-contract=off and without fast-math: the picker's position and the channel means
// must round exactly as written, or the recorded values drift from what the page expects.

#include "voice/microphone_input.hpp"

namespace pivra::voice {

namespace {

// The sink's recording may take this buffer: not paused, and still the current recording.
bool accepts(const AudioSink& sink) {
    if (sink.paused->get()) return false;
    return sink.recording_id->get() == sink.own_recording_id;
}

template <class T, class ToFloat>
void append_audio(AudioSink& sink, std::span<const T> buffer, ToFloat to_float) {
    if (!accepts(sink)) return;
    const std::size_t channels = sink.channels;
    const std::size_t frames = buffer.size() / channels;
    sink.samples->with([&](SampleBuffer& samples) {
        float position = sink.position;
        const float step = sink.step;
        const T* frame = buffer.data();
        for (std::size_t i = 0; i < frames; ++i, frame += channels) {
            const float index = static_cast<float>(i);
            if (!(position <= index)) continue;
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += to_float(frame[c]);
            const float value = sum / static_cast<float>(channels);
            do {
                samples.push_back(value);
                position += step;
            } while (position <= index);
        }
        sink.position = position - static_cast<float>(frames);
    });
}

}  // namespace

void append_audio_f32(AudioSink& sink, std::span<const float> buffer) {
    append_audio(sink, buffer, [](float v) { return v; });
}

void append_audio_i16(AudioSink& sink, std::span<const std::int16_t> buffer) {
    append_audio(sink, buffer, [](std::int16_t v) { return static_cast<float>(v) / 32767.0f; });
}

void keep_room_for_samples(const Cell<SampleBuffer>& samples) {
    const bool short_of_room =
        samples->with([](const SampleBuffer& s) { return s.room() < SampleBuffer::kBlockSize / 2; });
    if (!short_of_room) return;
    auto block = SampleBuffer::ready_block();
    samples->with([&](SampleBuffer& s) { s.add_block(std::move(block)); });
}

void record_stream_error(const Cell<std::optional<std::string>>& last_error, const Cell<std::uint64_t>& recording_id,
                         std::uint64_t own_recording_id, const std::string& error, const LogLine& log) {
    const std::string message = "Audio stream error: " + error;
    log("[voice] " + message);
    // A stream of an older recording must not put its failure on the current one; last_error is
    // only ever written under the recording_id lock.
    recording_id->with([&](std::uint64_t current) {
        if (current == own_recording_id) last_error->set(message);
    });
}

OpenedStream open_input_stream(platform::InputDevice& device, const StreamHandles& handles) {
    auto read = device.default_config();
    if (auto* error = std::get_if<platform::AudioError>(&read)) return error->text;
    const platform::InputConfig config = std::get<platform::InputConfig>(read);
    if (config.format == platform::SampleFormat::other) return std::string(kUnsupportedFormat);

    AudioSink sink;
    sink.paused = handles.paused;
    sink.recording_id = handles.recording_id;
    sink.samples = handles.samples;
    sink.own_recording_id = handles.own_recording_id;
    sink.channels = config.channels == 0 ? 1 : config.channels;
    sink.step = static_cast<float>(config.sample_rate) / kOutputRate;

    platform::StreamCallbacks callbacks;
    if (config.format == platform::SampleFormat::i16)
        callbacks.data_i16 = [sink](std::span<const std::int16_t> buffer) mutable { append_audio_i16(sink, buffer); };
    else
        callbacks.data_f32 = [sink](std::span<const float> buffer) mutable { append_audio_f32(sink, buffer); };
    callbacks.error = [last_error = handles.last_error, recording_id = handles.recording_id,
                       own = handles.own_recording_id, log = handles.log](const std::string& error) {
        record_stream_error(last_error, recording_id, own, error, log);
    };

    auto built = device.build_input_stream(config, std::move(callbacks));
    if (auto* error = std::get_if<platform::AudioError>(&built)) return error->text;
    auto stream = std::move(std::get<std::unique_ptr<platform::InputStream>>(built));
    if (auto error = stream->play()) {
        stream.reset();
        return error->text;
    }
    return stream;
}

}  // namespace pivra::voice
