#pragma once
// The recorder's shared record. Each slot is a cell of its own, shared by reference count: a
// recorder thread or an audio stream that outlives the command that started it keeps the cells it
// uses alive.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/locked.hpp"
#include "voice/sample_buffer.hpp"

namespace pivra::voice {

template <class T>
using Cell = std::shared_ptr<common::Locked<T>>;

template <class T>
Cell<T> make_cell(T value) {
    return std::make_shared<common::Locked<T>>(std::move(value));
}

struct VoiceState {
    Cell<bool> recording = make_cell(false);
    Cell<bool> paused = make_cell(false);
    Cell<SampleBuffer> samples = make_cell(SampleBuffer{});  // 16 kHz mono
    Cell<std::optional<std::string>> last_error = make_cell(std::optional<std::string>{});
    Cell<std::uint64_t> recording_id = make_cell(std::uint64_t{0});
    Cell<float> noise_floor = make_cell(0.0f);
    Cell<std::uint64_t> noise_floor_offset = make_cell(std::uint64_t{0});
};

}  // namespace pivra::voice
