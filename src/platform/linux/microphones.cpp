// Microphones through the desktop's sound server (PulseAudio, or PipeWire's server for it), over
// libpulse with a threaded mainloop.
//
// Every device handle shares one connection with the devices listed with it, and a stream keeps
// that connection, whose mainloop thread is the stream's thread, for as long as it lives. Nothing
// here ever starts a server, and every wait on the server ends after two seconds with the
// library's "Timeout", so a stuck server costs a failed start, never a hung command.
//
// Choices the sound server leaves open:
// - Monitors of outputs are sources too. They capture the desktop's sound, not a microphone, so
//   they are no input devices; without a microphone the server's default source is such a
//   monitor, which then means there is no default input. A source whose active port reports
//   nothing plugged in is left out too.
// - A stream asks for the source's own rate and channels, and its format when that is s16 or
//   float32; any other format is asked for as float32 and the server converts.
// - PA_STREAM_DONT_MOVE: without it a stream whose microphone vanishes is moved to another source,
//   often a monitor, and would go on recording the desktop's sound; with it the stream fails,
//   which the recording reports as its stream error.
// - The server's default fragment for a record stream is about two seconds of audio; asking for
//   about 10 ms with PA_STREAM_ADJUST_LATENCY keeps the samples current for live segments.

#include "platform/microphones.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

namespace platform {

namespace {

constexpr pa_usec_t kServerWaitUsec = 2'000'000;
constexpr pa_usec_t kFragmentUsec = 10'000;
constexpr const char* kClientName = "Pivra";
constexpr const char* kStreamName = "Voice dictation";

std::string error_text(int code) { return pa_strerror(code); }

// A connection to the server with its own mainloop thread. Members are used under the mainloop's
// lock (Lock), except from the mainloop's own callbacks, which run with it held.
class Connection {
public:
    static AudioResult<std::shared_ptr<Connection>> open() {
        auto connection = std::shared_ptr<Connection>(new Connection());
        if (auto error = connection->connect()) return *error;
        return connection;
    }

    ~Connection() {
        if (!loop_) return;
        if (context_) {
            pa_threaded_mainloop_lock(loop_);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            pa_threaded_mainloop_unlock(loop_);
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    class Lock {
    public:
        explicit Lock(Connection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    pa_context* context() { return context_; }
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }
    std::string last_error() { return error_text(pa_context_errno(context_)); }

    // With the lock held: waits until done() holds, for at most the server wait. False when the
    // time ran out.
    bool wait_for(const std::function<bool()>& done) {
        if (done()) return true;
        struct Alarm {
            Connection* connection;
            bool rang = false;
        } alarm{this};
        pa_time_event* event = pa_context_rttime_new(
            context_, pa_rtclock_now() + kServerWaitUsec,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                a->connection->signal();
            },
            &alarm);
        while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop_);
        if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
        return done();
    }

    // With the lock held: runs an operation to its end. The error when it failed or ran out of time.
    std::optional<AudioError> finish(pa_operation* operation) {
        if (!operation) return AudioError{last_error()};
        pa_operation_set_state_callback(
            operation, [](pa_operation*, void* data) { static_cast<Connection*>(data)->signal(); }, this);
        const bool finished = wait_for([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!finished) pa_operation_cancel(operation);
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        if (!finished) return AudioError{error_text(PA_ERR_TIMEOUT)};
        if (!done) return AudioError{last_error()};
        return std::nullopt;
    }

private:
    Connection() = default;

    std::optional<AudioError> connect() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return AudioError{error_text(PA_ERR_INTERNAL)};
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kClientName);
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kClientName, properties);
        pa_proplist_free(properties);
        if (!context_) return AudioError{error_text(PA_ERR_INTERNAL)};
        pa_context_set_state_callback(
            context_, [](pa_context*, void* data) { static_cast<Connection*>(data)->signal(); }, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return AudioError{last_error()};
        if (pa_threaded_mainloop_start(loop_) < 0) return AudioError{error_text(PA_ERR_INTERNAL)};
        Lock lock(*this);
        const bool settled = wait_for([&] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled) return AudioError{error_text(PA_ERR_TIMEOUT)};
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) return AudioError{last_error()};
        return std::nullopt;
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

struct Source {
    std::uint32_t index = 0;
    std::string name;  // the server's identifier
    std::optional<std::string> description;
    pa_sample_spec spec{};
    pa_channel_map map{};
    bool monitor = false;
    bool unplugged = false;
};

Source source_of(const pa_source_info& info) {
    Source source;
    source.index = info.index;
    source.name = info.name ? info.name : "";
    if (info.description) source.description = info.description;
    source.spec = info.sample_spec;
    source.map = info.channel_map;
    source.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.unplugged = info.active_port && info.active_port->available == PA_PORT_AVAILABLE_NO;
    return source;
}

// With the lock held.
AudioResult<std::vector<Source>> list_sources(Connection& c) {
    std::vector<Source> sources;
    auto* operation = pa_context_get_source_info_list(
        c.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* found = static_cast<std::vector<Source>*>(data);
            if (eol == 0 && info) found->push_back(source_of(*info));
        },
        &sources);
    if (auto error = c.finish(operation)) return *error;
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.index < b.index; });
    return sources;
}

// With the lock held.
AudioResult<std::optional<Source>> source_named(Connection& c, const std::string& name) {
    struct Found {
        std::optional<Source> source;
    } found;
    auto* operation = pa_context_get_source_info_by_name(
        c.context(), name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            if (eol == 0 && info) static_cast<Found*>(data)->source = source_of(*info);
        },
        &found);
    // An unknown name ends the operation with an error; the answer is then no source at all.
    if (auto error = c.finish(operation)) {
        if (pa_context_errno(c.context()) == PA_ERR_NOENTITY) return std::optional<Source>{};
        return *error;
    }
    return found.source;
}

// With the lock held.
AudioResult<std::string> default_source_name(Connection& c) {
    std::string name;
    auto* operation = pa_context_get_server_info(
        c.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            if (info && info->default_source_name) *static_cast<std::string*>(data) = info->default_source_name;
        },
        &name);
    if (auto error = c.finish(operation)) return *error;
    return name;
}

class PulseStream final : public InputStream {
public:
    PulseStream(std::shared_ptr<Connection> connection, pa_stream* stream, std::string source,
                StreamCallbacks callbacks, bool i16)
        : connection_(std::move(connection)),
          stream_(stream),
          source_(std::move(source)),
          callbacks_(std::move(callbacks)),
          i16_(i16) {}

    ~PulseStream() override {
        Connection::Lock lock(*connection_);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }

    std::optional<AudioError> play() override {
        Connection::Lock lock(*connection_);
        pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
        pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);  // the server's choice for every field ...
        attributes.fragsize = static_cast<std::uint32_t>(
            pa_usec_to_bytes(kFragmentUsec, pa_stream_get_sample_spec(stream_)));  // ... but this one
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_, source_.c_str(), &attributes, flags) < 0)
            return AudioError{connection_->last_error()};
        const bool settled = connection_->wait_for([&] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled) return AudioError{error_text(PA_ERR_TIMEOUT)};
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return AudioError{connection_->last_error()};
        running_ = true;
        return std::nullopt;
    }

private:
    static void on_state(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        self->connection_->signal();
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!self->running_ || self->failed_ || PA_STREAM_IS_GOOD(state)) return;
        self->failed_ = true;
        if (self->callbacks_.error) self->callbacks_.error(self->connection_->last_error());
    }

    static void on_read(pa_stream* stream, std::size_t, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        while (pa_stream_readable_size(stream) > 0) {
            const void* bytes = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) return;
            if (bytes) self->deliver(bytes, length);  // no bytes: a hole in the capture, dropped
            pa_stream_drop(stream);
        }
    }

    void deliver(const void* bytes, std::size_t length) {
        if (i16_)
            deliver_as<std::int16_t>(callbacks_.data_i16, bytes, length);
        else
            deliver_as<float>(callbacks_.data_f32, bytes, length);
    }

    template <class T>
    void deliver_as(const std::function<void(std::span<const T>)>& callback, const void* bytes, std::size_t length) {
        if (!callback) return;
        const std::size_t count = length / sizeof(T);
        if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(T) == 0) {
            callback(std::span<const T>(static_cast<const T*>(bytes), count));
            return;
        }
        // The server's blocks are aligned to whole frames; this copy is only a safety net.
        std::vector<T> aligned(count);
        std::memcpy(aligned.data(), bytes, count * sizeof(T));
        callback(aligned);
    }

    std::shared_ptr<Connection> connection_;
    pa_stream* stream_;
    std::string source_;
    StreamCallbacks callbacks_;
    bool i16_;
    bool running_ = false;
    bool failed_ = false;
};

class PulseDevice final : public InputDevice {
public:
    PulseDevice(std::shared_ptr<Connection> connection, Source source)
        : connection_(std::move(connection)), source_(std::move(source)) {}

    std::optional<std::string> name() override { return source_.description; }

    AudioResult<InputConfig> default_config() override {
        // Asked again: the device may have changed or gone since it was listed.
        Connection::Lock lock(*connection_);
        auto found = source_named(*connection_, source_.name);
        if (auto* error = std::get_if<AudioError>(&found)) return *error;
        auto& source = std::get<std::optional<Source>>(found);
        if (!source) return AudioError{error_text(PA_ERR_NOENTITY)};
        source_ = *source;
        InputConfig config;
        config.sample_rate = source_.spec.rate;
        config.channels = source_.spec.channels;
        config.format = source_.spec.format == PA_SAMPLE_S16NE ? SampleFormat::i16 : SampleFormat::f32;
        return config;
    }

    AudioResult<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                                 StreamCallbacks callbacks) override {
        if (config.format == SampleFormat::other) return AudioError{error_text(PA_ERR_NOTSUPPORTED)};
        const bool i16 = config.format == SampleFormat::i16;
        pa_sample_spec spec{};
        spec.format = i16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
        spec.rate = config.sample_rate;
        spec.channels = static_cast<std::uint8_t>(config.channels);
        if (spec.channels != config.channels || !pa_sample_spec_valid(&spec))
            return AudioError{error_text(PA_ERR_INVALID)};
        pa_channel_map map = source_.map;
        if (map.channels != spec.channels || !pa_channel_map_valid(&map))
            pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

        Connection::Lock lock(*connection_);
        pa_stream* stream = pa_stream_new(connection_->context(), kStreamName, &spec, &map);
        if (!stream) return AudioError{connection_->last_error()};
        return std::unique_ptr<InputStream>(
            std::make_unique<PulseStream>(connection_, stream, source_.name, std::move(callbacks), i16));
    }

private:
    std::shared_ptr<Connection> connection_;
    Source source_;
};

class PulseMicrophones final : public Microphones {
public:
    std::unique_ptr<InputDevice> default_input() override {
        auto opened = Connection::open();
        auto* connection = std::get_if<std::shared_ptr<Connection>>(&opened);
        if (!connection) return nullptr;
        std::optional<Source> source;
        {
            Connection::Lock lock(**connection);
            auto name = default_source_name(**connection);
            if (!std::holds_alternative<std::string>(name) || std::get<std::string>(name).empty()) return nullptr;
            auto found = source_named(**connection, std::get<std::string>(name));
            if (auto* s = std::get_if<std::optional<Source>>(&found)) source = *s;
        }
        if (!source || source->monitor) return nullptr;
        return std::make_unique<PulseDevice>(*connection, std::move(*source));
    }

    AudioResult<std::vector<std::unique_ptr<InputDevice>>> input_devices() override {
        auto opened = Connection::open();
        if (auto* error = std::get_if<AudioError>(&opened)) return *error;
        auto connection = std::get<std::shared_ptr<Connection>>(opened);
        AudioResult<std::vector<Source>> listed = [&] {
            Connection::Lock lock(*connection);
            return list_sources(*connection);
        }();
        if (auto* error = std::get_if<AudioError>(&listed)) return *error;
        std::vector<std::unique_ptr<InputDevice>> devices;
        for (Source& source : std::get<std::vector<Source>>(listed)) {
            if (source.monitor || source.unplugged) continue;
            devices.push_back(std::make_unique<PulseDevice>(connection, std::move(source)));
        }
        return devices;
    }
};

}  // namespace

std::shared_ptr<Microphones> system_microphones() {
    static const auto microphones = std::make_shared<PulseMicrophones>();
    return microphones;
}

}  // namespace platform
