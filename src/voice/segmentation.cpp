// Built with -ffp-contract=off and without fast-math: every level is a float sum of squares added
// in sample order, so the answers are the same bits whatever the compiler does with the loops.

#include "voice/segmentation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <variant>

#include "voice/level.hpp"
#include "voice/wav.hpp"

namespace pivra::voice {

namespace {

// Mean squares of whole frames, worked out a batch of frames at a time: one frame per lane, so the
// additions of different frames run side by side while each frame's own sum keeps its order. A
// batch is copied out of the buffer's blocks first (a frame may straddle two blocks).
class FrameMeans {
public:
    explicit FrameMeans(const SampleBuffer& samples) : samples_(samples) {}

    // The mean square of the whole frame that starts at f (a multiple of the frame length, with
    // f + kFrameLength within the buffer).
    float at(std::size_t f) {
        if (f < first_ || f >= first_ + count_ * kFrameLength) fill(f);
        return means_[(f - first_) / kFrameLength];
    }

private:
    static constexpr std::size_t kLanes = 8;

    void fill(std::size_t f) {
        const std::size_t whole = (samples_.size() - f) / kFrameLength;
        first_ = f;
        count_ = std::min(kLanes, whole);
        const std::size_t end = f + count_ * kFrameLength;
        float* out = batch_.data();
        samples_.for_each_run(f, end, [&](std::span<const float> run) {
            std::memcpy(out, run.data(), run.size_bytes());
            out += run.size();
        });
        std::fill(batch_.begin() + static_cast<std::ptrdiff_t>(count_ * kFrameLength), batch_.end(), 0.0f);
        std::array<float, kLanes> sums{};
        for (std::size_t j = 0; j < kFrameLength; ++j)
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                const float x = batch_[lane * kFrameLength + j];
                sums[lane] += x * x;
            }
        for (std::size_t lane = 0; lane < kLanes; ++lane) means_[lane] = sums[lane] / static_cast<float>(kFrameLength);
    }

    const SampleBuffer& samples_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::array<float, kLanes * kFrameLength> batch_;
    std::array<float, kLanes> means_{};
};

std::size_t frame_holding(std::size_t index) { return index / kFrameLength * kFrameLength; }

bool positive_finite(float value) { return value > 0.0f && std::isfinite(value); }

// Folds every frame completed since the last call into the floor. Runs under the samples lock.
void update_noise_floor(const VoiceState& state, const SampleBuffer& samples, FrameMeans& means) {
    const std::size_t length = samples.size();
    state.noise_floor->with([&](float& floor) {
        const std::uint64_t folded = state.noise_floor_offset->get();
        if (folded >= length) return;
        if (!positive_finite(floor)) floor = kDefaultFloor;
        for (std::size_t f = frame_holding(static_cast<std::size_t>(folded)); f + kFrameLength <= length;
             f += kFrameLength) {
            const float mean = means.at(f);
            if (mean == 0.0f) continue;
            const float level = std::sqrt(mean);
            if (floor > level)
                floor = std::max(level, kLowestFloor);
            else if (kTrackingCeiling * floor > level)
                floor = kFloorKeep * floor + kFloorTake * level;
            // A louder frame is speech, and a level that is not a number tells nothing.
        }
        state.noise_floor_offset->set(length);
    });
}

float speech_threshold(float floor) {
    const float threshold = kThresholdFactor * floor;
    // std::max would hand a NaN through.
    return threshold >= kDefaultFloor ? threshold : kDefaultFloor;
}

struct Segment {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Waiting {};  // an utterance is open and no flush was asked for

std::variant<std::monostate, Waiting, Segment> find_speech_segment(std::size_t length, std::size_t from, bool flush,
                                                                    float threshold, FrameMeans& means) {
    // A level that is not a number is quiet: the comparison is false.
    const auto loud = [&](std::size_t f) { return std::sqrt(means.at(f)) >= threshold; };
    std::size_t k = frame_holding(from);
    while (k + kFrameLength <= length && !loud(k)) k += kFrameLength;
    if (k + kFrameLength > length) return std::monostate{};

    // Signed: the pre-roll of a frame near the start would wrap around below zero.
    const auto pre_roll = static_cast<std::int64_t>(k) - static_cast<std::int64_t>(kPreRoll);
    const auto start = static_cast<std::size_t>(std::max(pre_roll, static_cast<std::int64_t>(from)));
    std::size_t last_loud_end = k + kFrameLength;
    for (std::size_t f = k + kFrameLength; f + kFrameLength <= length; f += kFrameLength) {
        if (loud(f))
            last_loud_end = f + kFrameLength;
        else if (f - last_loud_end >= kClosingSilence)
            return Segment{start, std::min(last_loud_end + kTail, length)};
        if (f + kFrameLength - start >= kLongestSegment) return Segment{start, f + kFrameLength};
    }
    if (flush) return Segment{start, length};
    return Waiting{};
}

common::Json answer(bool ready, bool is_speech, std::uint64_t end_offset, common::Json rms, std::string wav) {
    common::Json json = common::Json::object();
    json["ready"] = ready;
    json["is_speech"] = is_speech;
    json["end_offset"] = end_offset;
    json["rms"] = std::move(rms);
    json["wav_b64"] = std::move(wav);
    return json;
}

common::Json no_speech(bool ready, std::uint64_t end_offset) { return answer(ready, false, end_offset, 0, ""); }

}  // namespace

shell::Outcome get_voice_next_segment(const VoiceState& state, std::uint64_t offset, bool flush) {
    return state.samples->with([&](const SampleBuffer& samples) -> shell::Outcome {
        const std::size_t length = samples.size();
        FrameMeans means(samples);
        update_noise_floor(state, samples, means);
        const float floor = state.noise_floor->get();

        const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, length));
        const auto found = find_speech_segment(length, from, flush, speech_threshold(floor), means);
        if (std::holds_alternative<Waiting>(found)) return shell::success(no_speech(false, from));
        if (std::holds_alternative<std::monostate>(found)) {
            if (flush) return shell::success(no_speech(true, length));
            // The last 200 ms stay unread, so speech that starts right there keeps its pre-roll.
            if (length - from >= kIdleStep) return shell::success(no_speech(true, length - kPreRoll));
            return shell::success(no_speech(false, from));
        }
        const Segment segment = std::get<Segment>(found);
        const float level = rms(samples, segment.start, segment.end);
        auto wav = encode_wav_base64(samples, segment.start, segment.end);
        if (auto* error = std::get_if<WavError>(&wav)) return shell::failure(std::move(error->text));
        return shell::success(
            answer(true, true, segment.end, level_json(level), std::move(std::get<std::string>(wav))));
    });
}

}  // namespace pivra::voice
