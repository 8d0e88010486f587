// The WAV bytes are never held whole: they are made in pieces of a multiple of 3 bytes and each
// piece is turned into Base64 at once, so a long recording costs its Base64 text and no second
// copy of its samples.

#include "voice/wav.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/base64.hpp"

namespace pivra::voice {

namespace {

constexpr std::size_t kHeaderBytes = 68;
constexpr std::uint32_t kSampleRate = 16000;
constexpr std::uint16_t kBitsPerSample = 32;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, as the GUID's bytes are stored.
constexpr std::array<unsigned char, 16> kFloatSubFormat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kPieceBytes = 3 * 16384;

class Base64Writer {
public:
    explicit Base64Writer(std::size_t total_bytes) { text_.reserve((total_bytes + 2) / 3 * 4); }

    void put(const unsigned char* bytes, std::size_t length) {
        while (length > 0) {
            const std::size_t take = std::min(length, kPieceBytes - fill_);
            std::memcpy(piece_.data() + fill_, bytes, take);
            fill_ += take;
            bytes += take;
            length -= take;
            if (fill_ == kPieceBytes) flush();
        }
    }
    void put_u16(std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        put(b, 2);
    }
    void put_u32(std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        put(b, 4);
    }
    void put_tag(const char (&tag)[5]) { put(reinterpret_cast<const unsigned char*>(tag), 4); }

    void put_samples(std::span<const float> samples) {
        if constexpr (std::endian::native == std::endian::little) {
            put(reinterpret_cast<const unsigned char*>(samples.data()), samples.size_bytes());
        } else {
            for (float sample : samples) put_u32(std::bit_cast<std::uint32_t>(sample));
        }
    }

    std::string finish() {
        flush();
        return std::move(text_);
    }

private:
    void flush() {
        common::base64_append({piece_.data(), fill_}, text_);
        fill_ = 0;
    }

    std::string text_;
    std::array<unsigned char, kPieceBytes> piece_;
    std::size_t fill_ = 0;
};

template <class EachRun>
WavBase64 encode(std::size_t count, EachRun&& each_run) {
    if (count > (std::uint64_t{UINT32_MAX} - kHeaderBytes) / 4) return WavError{"too many samples for a WAV file"};
    const auto data_bytes = static_cast<std::uint32_t>(count * 4);
    try {
        Base64Writer out(kHeaderBytes + data_bytes);
        out.put_tag("RIFF");
        out.put_u32(static_cast<std::uint32_t>(kHeaderBytes - 8) + data_bytes);
        out.put_tag("WAVE");
        out.put_tag("fmt ");
        out.put_u32(40);
        out.put_u16(kFormatExtensible);
        out.put_u16(1);  // channels
        out.put_u32(kSampleRate);
        out.put_u32(kSampleRate * kBitsPerSample / 8);  // bytes per second
        out.put_u16(kBitsPerSample / 8);                // block align
        out.put_u16(kBitsPerSample);
        out.put_u16(22);              // extension size
        out.put_u16(kBitsPerSample);  // valid bits
        out.put_u32(1);               // channel mask: front centre
        out.put(kFloatSubFormat.data(), kFloatSubFormat.size());
        out.put_tag("data");
        out.put_u32(data_bytes);
        each_run([&](std::span<const float> run) { out.put_samples(run); });
        return out.finish();
    } catch (const std::bad_alloc&) {
        return WavError{"out of memory for the WAV file"};
    }
}

}  // namespace

WavBase64 encode_wav_base64(std::span<const float> samples) {
    return encode(samples.size(), [&](auto&& put) { put(samples); });
}

WavBase64 encode_wav_base64(const SampleBuffer& samples, std::size_t from, std::size_t to) {
    return encode(to > from ? to - from : 0, [&](auto&& put) { samples.for_each_run(from, to, put); });
}

}  // namespace pivra::voice
