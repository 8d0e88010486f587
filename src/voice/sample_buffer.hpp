#pragma once
// The recording's 16 kHz mono samples, kept in fixed-size blocks: growing never moves what is
// already recorded, so the audio callback, which appends under the samples lock, never copies the
// whole recording (an hour is 230 MB), and stop hands the blocks over instead of copying them.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace pivra::voice {

class SampleBuffer {
public:
    static constexpr std::size_t kBlockShift = 14;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;  // about 1 s
    static constexpr std::size_t kBlockMask = kBlockSize - 1;

    SampleBuffer() = default;
    SampleBuffer(SampleBuffer&&) noexcept = default;
    SampleBuffer& operator=(SampleBuffer&&) noexcept = default;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    float operator[](std::size_t i) const { return blocks_[i >> kBlockShift][i & kBlockMask]; }

    void push_back(float value) {
        if ((size_ & kBlockMask) == 0 && (size_ >> kBlockShift) == blocks_.size()) add_block();
        blocks_[size_ >> kBlockShift][size_ & kBlockMask] = value;
        ++size_;
    }

    // Empties the buffer; its blocks stay for the next recording.
    void clear() { size_ = 0; }

    // Values that fit before a new block is needed.
    std::size_t room() const { return blocks_.size() * kBlockSize - size_; }

    // A block made ready away from the audio path: allocated and touched, so taking it costs the
    // audio callback neither an allocation nor the page faults of fresh memory.
    static std::unique_ptr<float[]> ready_block() { return std::make_unique<float[]>(kBlockSize); }  // zeroed
    void add_block(std::unique_ptr<float[]> block) {
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2 + 16);
        blocks_.push_back(std::move(block));
    }

    // Calls f with the samples [from, to) as contiguous runs, in order.
    template <class F>
    void for_each_run(std::size_t from, std::size_t to, F&& f) const {
        while (from < to) {
            const std::size_t block = from >> kBlockShift;
            const std::size_t offset = from & kBlockMask;
            const std::size_t length = std::min(kBlockSize - offset, to - from);
            f(std::span<const float>(blocks_[block].get() + offset, length));
            from += length;
        }
    }

    // Random access for the segmenter's scans.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = float;
        using difference_type = std::ptrdiff_t;
        using pointer = const float*;
        using reference = float;

        const_iterator() = default;
        const_iterator(const SampleBuffer* buffer, std::size_t index) : buffer_(buffer), index_(index) {}
        float operator*() const { return (*buffer_)[index_]; }
        float operator[](difference_type n) const { return (*buffer_)[index_ + n]; }
        const_iterator& operator++() { return ++index_, *this; }
        const_iterator operator++(int) {
            auto copy = *this;
            ++index_;
            return copy;
        }
        const_iterator& operator--() { return --index_, *this; }
        const_iterator operator--(int) {
            auto copy = *this;
            --index_;
            return copy;
        }
        const_iterator& operator+=(difference_type n) { return index_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return index_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const SampleBuffer* buffer_ = nullptr;
        std::size_t index_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    void add_block() { add_block(std::make_unique_for_overwrite<float[]>(kBlockSize)); }

    std::vector<std::unique_ptr<float[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace pivra::voice
