// The encoders sit on the capture commands' hot path: a full-screen capture is a PNG of a whole
// monitor, and zlib on one core takes several times the budget for it. So the PNG's deflate
// stream is made in strips in parallel, as parallel gzip tools do: each strip is compressed on its
// own and ends on a byte boundary (a sync flush), the strips' Adler-32 sums are joined with
// adler32_combine, and the result is one ordinary zlib stream that any decoder reads.

#include "common/image_codec.hpp"

#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/base64.hpp"

namespace common {

void bgrx_to_rgba(const unsigned char* bgrx, unsigned char* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, bgrx += 4, rgba += 4) {
        rgba[0] = bgrx[2];
        rgba[1] = bgrx[1];
        rgba[2] = bgrx[0];
        rgba[3] = 255;
    }
}

std::string data_url(std::string_view prefix, std::string_view file_bytes) {
    const std::string encoded =
        base64_encode(std::span(reinterpret_cast<const unsigned char*>(file_bytes.data()), file_bytes.size()));
    std::string url;
    url.reserve(prefix.size() + encoded.size());
    url += prefix;
    url += encoded;
    return url;
}

// ---------------------------------------------------------------------------------------------------
// JPEG

namespace {

struct JpegCompressor {
    tjhandle handle = tjInitCompress();
    ~JpegCompressor() {
        if (handle) tjDestroy(handle);
    }
};

}  // namespace

EncodedImage encode_jpeg(const Picture& picture, int quality) {
    if (picture.empty()) return {{}, "cannot encode an empty picture"};
    if (picture.bgrx.size() < picture.stride() * static_cast<std::size_t>(picture.height))
        return {{}, "the picture holds fewer pixels than its size"};
    // One compressor per thread, kept: making one costs more than a small picture's encoding.
    thread_local JpegCompressor compressor;
    if (!compressor.handle) return {{}, "the JPEG encoder could not be started"};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int status =
        tjCompress2(compressor.handle, picture.bgrx.data(), picture.width, static_cast<int>(picture.stride()),
                    picture.height, TJPF_BGRX, &out, &size, TJSAMP_420, quality, 0);
    EncodedImage result;
    if (status != 0 || !out)
        result.error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(compressor.handle);
    else
        result.bytes.assign(reinterpret_cast<const char*>(out), size);
    if (out) tjFree(out);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// PNG

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Rows per strip at least: a strip's own overhead (a hand-over, a flush) must stay small beside its work.
constexpr std::int32_t kMinStripRows = 64;
constexpr unsigned kMaxWorkers = 16;

void put_u32(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void put_u32(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    put_u32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// A chunk: length, type, data, CRC of type and data.
void put_chunk(std::string& out, const char (&type)[5], const unsigned char* data, std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32_z(crc, data, size);
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// What one strip's work keeps from one picture to the next: a deflate state and buffers that
// have their memory already, since fresh pages cost more here than compressing them.
struct StripWorker {
    z_stream z{};
    bool ready = false;
    std::vector<unsigned char> above, current, line, out;

    StripWorker() { ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~StripWorker() {
        if (ready) deflateEnd(&z);
    }
    StripWorker(const StripWorker&) = delete;
    StripWorker& operator=(const StripWorker&) = delete;
};

struct Strip {
    std::int32_t first_row = 0;
    std::int32_t rows = 0;
    bool last = false;
    StripWorker* worker = nullptr;  // holds the deflated bytes in `out` until the PNG is made
    std::size_t deflated = 0;
    uLong adler = 1;
    std::size_t raw_size = 0;
    bool ok = false;
};

// Each row "Up"-filtered (the difference to the row above), which turns the flat areas and
// repeated lines of a screen into runs of zeros, and fed to deflate as it is made; the strip
// ends on a byte boundary (a sync flush), or ends the stream.
void compress_strip(const Picture& picture, Strip& strip, StripWorker& worker) {
    strip.worker = &worker;
    if (!worker.ready || deflateReset(&worker.z) != Z_OK) return;
    const std::size_t width = static_cast<std::size_t>(picture.width);
    worker.above.assign(width * 4, 0);
    worker.current.resize(width * 4);
    worker.line.resize(1 + width * 4);
    if (strip.first_row > 0) bgrx_to_rgba(picture.row(strip.first_row - 1), worker.above.data(), width);
    if (worker.out.size() < 64 * 1024) worker.out.resize(64 * 1024);
    z_stream& z = worker.z;
    z.next_out = worker.out.data();
    z.avail_out = static_cast<uInt>(worker.out.size());
    strip.adler = 1;
    for (std::int32_t r = 0; r < strip.rows; ++r) {
        bgrx_to_rgba(picture.row(strip.first_row + r), worker.current.data(), width);
        unsigned char* line = worker.line.data();
        line[0] = 2;  // Up
        for (std::size_t i = 0; i < width * 4; ++i)
            line[1 + i] = static_cast<unsigned char>(worker.current[i] - worker.above[i]);
        worker.above.swap(worker.current);
        strip.adler = adler32_z(strip.adler, line, worker.line.size());
        const bool end = r + 1 == strip.rows;
        const int flush = !end ? Z_NO_FLUSH : strip.last ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = line;
        z.avail_in = static_cast<uInt>(worker.line.size());
        for (;;) {
            if (z.avail_out < 1024) {
                const std::size_t used = worker.out.size() - z.avail_out;
                worker.out.resize(worker.out.size() * 2);
                z.next_out = worker.out.data() + used;
                z.avail_out = static_cast<uInt>(std::min<std::size_t>(worker.out.size() - used, 1u << 30));
            }
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) return;
            // Done with the row once it is all taken and deflate did not stop for want of room.
            if (flush == Z_FINISH ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
        }
    }
    strip.raw_size = worker.line.size() * static_cast<std::size_t>(strip.rows);
    strip.deflated = worker.out.size() - z.avail_out;
    strip.ok = true;
}

// Threads kept for the strips of every picture, so no picture waits for threads to start. One
// picture at a time uses them; the caller's thread works the first strip itself.
class StripPool {
public:
    // Never destroyed: its threads wait on it until the process ends, and destroying a condition
    // that threads wait on blocks the exit.
    static StripPool& instance() {
        static StripPool* pool = new StripPool;
        return *pool;
    }

    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs compress_strip for every strip, each on its own worker.
    void run(const Picture& picture, std::vector<Strip>& strips) {
        std::unique_lock lock(mutex_);
        picture_ = &picture;
        strips_ = &strips;
        pending_ = strips.size() - 1;
        ++generation_;
        changed_.notify_all();
        lock.unlock();
        compress_strip(picture, strips[0], own_);
        lock.lock();
        done_.wait(lock, [this] { return pending_ == 0; });
        picture_ = nullptr;
        strips_ = nullptr;
    }

    std::mutex& busy() { return busy_; }

private:
    StripPool() {
        const unsigned cores = std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxWorkers);
        for (unsigned i = 1; i < cores; ++i) {
            workers_.push_back(std::make_unique<StripWorker>());
            std::thread([this, i] { serve(i); }).detach();
        }
    }

    void serve(unsigned index) {
        std::uint64_t seen = 0;
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            if (!strips_ || index >= strips_->size()) continue;
            const Picture& picture = *picture_;
            Strip& strip = (*strips_)[index];
            lock.unlock();
            compress_strip(picture, strip, *workers_[index - 1]);
            lock.lock();
            if (--pending_ == 0) done_.notify_all();
        }
    }

    std::mutex busy_;  // one picture at a time
    std::mutex mutex_;
    std::condition_variable changed_, done_;
    std::uint64_t generation_ = 0;
    std::size_t pending_ = 0;
    const Picture* picture_ = nullptr;
    std::vector<Strip>* strips_ = nullptr;
    std::vector<std::unique_ptr<StripWorker>> workers_;
    StripWorker own_;
};

}  // namespace

EncodedImage encode_png(const Picture& picture) {
    if (picture.empty()) return {{}, "cannot encode an empty picture"};
    if (picture.bgrx.size() < picture.stride() * static_cast<std::size_t>(picture.height))
        return {{}, "the picture holds fewer pixels than its size"};
    // zlib counts a single call's input in 32 bits: one scanline is handed over at a time.
    if (1 + picture.stride() > std::numeric_limits<uInt>::max() / 2) return {{}, "the picture is too wide for PNG"};

    StripPool& pool = StripPool::instance();
    std::lock_guard busy(pool.busy());
    const auto count = static_cast<std::int32_t>(
        std::min<std::int64_t>(pool.size(), std::max<std::int32_t>(1, picture.height / kMinStripRows)));
    std::vector<Strip> strips(static_cast<std::size_t>(count));
    const std::int32_t base = picture.height / count;
    const std::int32_t extra = picture.height % count;
    std::int32_t row = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Strip& strip = strips[static_cast<std::size_t>(i)];
        strip.first_row = row;
        strip.rows = base + (i < extra ? 1 : 0);
        strip.last = i + 1 == count;
        row += strip.rows;
    }
    pool.run(picture, strips);

    uLong adler = 1;
    std::size_t total = 0;
    for (const Strip& strip : strips) {
        if (!strip.ok) return {{}, "PNG compression failed"};
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.raw_size));
        total += strip.deflated;
    }

    std::string png;
    png.reserve(kPngSignature.size() + 25 + 12 + 2 + total + 4 + 12);
    png.append(reinterpret_cast<const char*>(kPngSignature.data()), kPngSignature.size());
    unsigned char header[13] = {};
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header + 4, static_cast<std::uint32_t>(picture.height));
    header[8] = 8;  // bits per sample
    header[9] = 6;  // RGBA; deflate, adaptive filtering and no interlace are the zeros that follow
    put_chunk(png, "IHDR", header, sizeof header);

    // One IDAT chunk: a zlib header for deflate with a 32 KiB window at the fastest level, the
    // strips, and the Adler-32 of all the filtered bytes.
    const std::size_t data_size = 2 + total + 4;
    if (data_size > 0x7fffffffu) return {{}, "the picture is too large for one PNG"};
    put_u32(png, static_cast<std::uint32_t>(data_size));
    const std::size_t chunk_start = png.size();
    png.append("IDAT\x78\x01", 6);
    for (const Strip& strip : strips)
        png.append(reinterpret_cast<const char*>(strip.worker->out.data()), strip.deflated);
    put_u32(png, static_cast<std::uint32_t>(adler));
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(png.data() + chunk_start), png.size() - chunk_start);
    put_u32(png, static_cast<std::uint32_t>(crc));
    put_chunk(png, "IEND", nullptr, 0);
    return {std::move(png), {}};
}

}  // namespace common
