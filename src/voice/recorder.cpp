#include "voice/recorder.hpp"

#include <utility>
#include <variant>

namespace pivra::voice {

namespace {

constexpr std::string_view kEnumerationFailed =
    "VOICE_DEVICE_UNAVAILABLE: Couldn't list your microphones. Reconnect the device and try again.";
constexpr std::string_view kNoInputDevice = "VOICE_NO_INPUT_DEVICE: No microphone was found on this computer.";
constexpr std::string_view kDeviceNotFound = "VOICE_DEVICE_NOT_FOUND: The selected microphone is not connected.";
constexpr std::string_view kCouldNotOpen =
    "VOICE_DEVICE_UNAVAILABLE: Pivra couldn't open your microphone. Try again in a moment.";
constexpr std::string_view kNoResponse =
    "VOICE_DEVICE_UNAVAILABLE: Microphone did not respond in time. Try again in a moment.";
constexpr std::string_view kCouldNotStart =
    "VOICE_DEVICE_UNAVAILABLE: Pivra couldn't start your microphone. Please try again.";

// Runs write while `recording_id` holds own, under its lock.
template <class F>
void while_current(const VoiceState& state, std::uint64_t own, F&& write) {
    state.recording_id->with([&](std::uint64_t current) {
        if (current == own) write();
    });
}

}  // namespace

// The one-shot channel between a recorder and its start command: the first of the outcome, the
// closing of the sending end and the time-out settles it; the rest are dropped. The first one
// answers under the lock, so a later one returns only once the start has its answer: whoever
// waits on a time-out sees the start answered, whichever thread answered it.
class StartChannel {
public:
    struct Settled {
        enum class Kind { ok, error, closed, timed_out } kind;
        std::string error;
    };

    explicit StartChannel(std::function<void(Settled)> on_settled) : on_settled_(std::move(on_settled)) {}

    void settle(Settled settled) {
        std::lock_guard lock(mutex_);
        if (auto handler = std::exchange(on_settled_, nullptr)) handler(std::move(settled));
    }

private:
    std::mutex mutex_;
    std::function<void(Settled)> on_settled_;
};

void PendingStart::time_out() { channel_->settle({StartChannel::Settled::Kind::timed_out, {}}); }

namespace {

// The recorder's end of the channel. Dropped without sending, it closes the channel.
class StartSender {
public:
    explicit StartSender(std::shared_ptr<StartChannel> channel) : channel_(std::move(channel)) {}
    StartSender(StartSender&& other) noexcept = default;
    StartSender& operator=(StartSender&& other) noexcept {
        if (this != &other) {
            close();
            channel_ = std::exchange(other.channel_, nullptr);
        }
        return *this;
    }
    ~StartSender() { close(); }

    void send(const std::optional<std::string>& error) {
        auto channel = std::exchange(channel_, nullptr);
        if (error)
            channel->settle({StartChannel::Settled::Kind::error, *error});
        else
            channel->settle({StartChannel::Settled::Kind::ok, {}});
    }

private:
    void close() {
        if (auto channel = std::exchange(channel_, nullptr)) channel->settle({StartChannel::Settled::Kind::closed, {}});
    }

    std::shared_ptr<StartChannel> channel_;
};

struct RecorderContext {
    std::optional<std::string> device_name;
    VoiceState cells;  // the thread's own references; the noise-floor cells are not used
    common::Locked<std::optional<StartSender>> signal;
    std::uint64_t own_recording_id = 0;
    RecorderServices services;

    bool superseded() const { return cells.recording_id->get() != own_recording_id; }
    void close_signal() { signal.take(); }
};

// The single place where the recorder reports its start outcome (none: the microphone is open).
void record_voice_error(RecorderContext& context, const std::optional<std::string>& error) {
    if (error) {
        while_current(context.cells, context.own_recording_id, [&] {
            context.cells.recording->set(false);
            context.cells.last_error->set(*error);
        });
        context.services.log("[voice] " + *error);
    }
    if (auto sender = context.signal.take()) sender->send(error);
}

void capture_microphone(RecorderContext& context) {
    const RecorderServices& services = context.services;
    const auto& name = context.device_name;
    const bool wants_default = !name || *name == kDefaultDeviceName;

    std::unique_ptr<platform::InputDevice> device;
    if (wants_default) {
        device = services.microphones->default_input();
    } else {
        auto listed = services.microphones->input_devices();
        if (auto* error = std::get_if<platform::AudioError>(&listed)) {
            services.log("[voice] device enumeration failed: " + error->text);
            record_voice_error(context, std::string(kEnumerationFailed));
            return;
        }
        for (auto& candidate : std::get<std::vector<std::unique_ptr<platform::InputDevice>>>(listed)) {
            const auto candidate_name = candidate->name();
            if (candidate_name && *candidate_name == *name) {
                device = std::move(candidate);
                break;
            }
        }
    }
    if (!device) {
        record_voice_error(context, std::string(wants_default || name->empty() ? kNoInputDevice : kDeviceNotFound));
        return;
    }
    const bool named = !wants_default && !name->empty();

    const StreamHandles handles{context.cells.last_error,   context.cells.samples,    context.cells.paused,
                                context.cells.recording_id, context.own_recording_id, services.log};
    std::unique_ptr<platform::InputStream> stream;
    std::string last_error;
    auto take = [&](OpenedStream opened) {
        if (auto* open = std::get_if<std::unique_ptr<platform::InputStream>>(&opened)) {
            stream = std::move(*open);
            return true;
        }
        last_error = std::get<std::string>(opened);
        return false;
    };
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        if (take(open_input_stream(*device, handles))) break;
        services.log("[voice] microphone open attempt " + std::to_string(attempt) + " failed: " + last_error);
        // A cancel or a newer start took over: no further attempt and no fallback; the start
        // still waiting (if any) sees the signal close.
        if (context.superseded()) {
            context.close_signal();
            return;
        }
        if (attempt < kOpenAttempts) services.clock->sleep_for(kAttemptPause);
    }
    if (!stream && named) {
        if (auto fallback = services.microphones->default_input()) {
            services.log("[voice] falling back to the default microphone");
            take(open_input_stream(*fallback, handles));
        }
    }
    if (!stream) {
        services.log("[voice] giving up on microphone: " + last_error);
        record_voice_error(context, std::string(kCouldNotOpen));
        return;
    }

    record_voice_error(context, std::nullopt);
    while (context.cells.recording->get() && !context.superseded()) {
        keep_room_for_samples(context.cells.samples);
        services.clock->sleep_for(kKeepAlivePeriod);
    }
    stream.reset();  // the microphone is let go here, before the device and the cells
}

}  // namespace

std::shared_ptr<PendingStart> start_voice_recording(const VoiceState& state, const RecorderServices& services,
                                                    std::optional<std::string> device_name,
                                                    std::function<void(shell::Outcome)> answer) {
    // The test-and-set and the new number are one step under the recording_id lock, so a late
    // recorder of an earlier recording can never clear the `recording` that this start just set.
    bool started = false;
    std::uint64_t own = 0;
    state.recording_id->with([&](std::uint64_t& id) {
        started = state.recording->with([](bool& recording) { return !std::exchange(recording, true); });
        if (started) own = ++id;
    });
    if (!started) {
        answer(shell::success());
        return nullptr;
    }
    state.paused->set(false);
    state.last_error->set(std::nullopt);
    state.samples->with([](SampleBuffer& samples) { samples.clear(); });
    state.noise_floor->set(0.0f);
    state.noise_floor_offset->set(0);

    auto channel = std::make_shared<StartChannel>([state, own,
                                                   answer = std::move(answer)](StartChannel::Settled settled) {
        using Kind = StartChannel::Settled::Kind;
        switch (settled.kind) {
            case Kind::ok:
                return answer(shell::success());
            case Kind::error:
                return answer(shell::failure(std::move(settled.error)));
            case Kind::closed:
            case Kind::timed_out:
                while_current(state, own, [&] { state.recording->set(false); });
                return answer(shell::failure(std::string(settled.kind == Kind::closed ? kCouldNotStart : kNoResponse)));
        }
    });

    auto context = std::make_shared<RecorderContext>();
    context->device_name = std::move(device_name);
    context->cells = state;
    context->signal.set(StartSender(channel));
    context->own_recording_id = own;
    context->services = services;
    try {
        services.start_thread(kRecorderThreadName, [context]() mutable {
            auto owned = std::exchange(context, nullptr);
            capture_microphone(*owned);
        });
    } catch (...) {
        // No recorder: dropping its context closes the signal, which answers the start.
    }
    context.reset();
    return std::make_shared<PendingStart>(channel);
}

}  // namespace pivra::voice
