#include "png/optimize/IncrementalFilters.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "png/optimize/FilterStrategies.h"
#include "png/optimize/OptimizeError.h"

namespace {

constexpr int kFilterTypes = 5;

// zlib's quick level with a longer match search than its own (deflateTune: good length,
// lazy length, nice length, chain), after ECT's tuning. Memory level 4 keeps a block to a
// thousand symbols, so each trial's closing block is quick to code: on pingus it chose a
// little better than level 8, which ECT uses, for seven tenths of the added time. Chains of
// 32 and matches good enough at 32 bytes, where ECT has 200 and 258, cost 0.01% of pingus
// for a third less time.
constexpr int kLevel = 2;
constexpr int kMemoryLevel = 4;
constexpr int kGoodLength = 16;
constexpr int kLazyLength = 258;
constexpr int kNiceLength = 32;
constexpr int kChain = 32;

// The smallest window that holds size bytes: a smaller window is a smaller state to copy for
// every trial.
int WindowBitsFor(size_t size) {
    int bits = 9;
    while (bits < 15 && (size_t{1} << bits) < size) {
        ++bits;
    }
    return bits;
}

// A deflate stream that owns its state.
class Deflater {
public:
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (live_)
            deflateEnd(&stream_);
    }

    void Start(int windowBits) {
        if (deflateInit2(&stream_, kLevel, Z_DEFLATED, windowBits, kMemoryLevel, Z_FILTERED) !=
            Z_OK)
            throw EPngOptimizeError("zlib could not start a stream");
        live_ = true;
        deflateTune(&stream_, kGoodLength, kLazyLength, kNiceLength, kChain);
    }

    void CopyFrom(Deflater& other) {
        if (live_) {
            deflateEnd(&stream_);
            live_ = false;
        }
        if (deflateCopy(&stream_, &other.stream_) != Z_OK)
            throw EPngOptimizeError("zlib could not copy a stream");
        live_ = true;
    }

    // Feeds data; the output goes to sink and is dropped. Returns all bytes written so far.
    uint64_t Feed(const uint8_t* data, size_t size, int flush, std::vector<uint8_t>& sink) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        int result = Z_OK;
        do {
            stream_.next_out = sink.data();
            stream_.avail_out = static_cast<uInt>(sink.size());
            result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR)
                throw EPngOptimizeError("zlib failed in a stream");
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        return stream_.total_out;
    }

private:
    z_stream stream_{};
    bool live_ = false;
};

}  // namespace

void FilterRowsIncrementally(const Scanlines& lines, size_t stride, uint32_t first, uint32_t count,
                             std::vector<uint8_t>& out) {
    const size_t n = lines.RowBytes;
    const size_t rowWithType = n + 1;
    out.resize(rowWithType * count);
    Deflater stream;
    stream.Start(WindowBitsFor(rowWithType * count));
    Deflater trial;
    std::vector<uint8_t> sink(std::max<size_t>(64 * 1024, 2 * rowWithType));
    std::array<std::vector<uint8_t>, kFilterTypes> rows;
    for (auto& row : rows) {
        row.resize(rowWithType);
    }
    const std::vector<uint8_t> zeros(n, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t y = first + i;
        const uint8_t* raw = lines.Row(y);
        const uint8_t* prev = y == 0 ? zeros.data() : lines.Row(y - 1);
        int best = 0;
        uint64_t bestSize = 0;
        for (int type = 0; type < kFilterTypes; ++type) {
            std::vector<uint8_t>& row = rows[static_cast<size_t>(type)];
            row[0] = static_cast<uint8_t>(type);
            FilterRowWithType(type, raw, prev, row.data() + 1, n, stride);
            trial.CopyFrom(stream);
            const uint64_t size = trial.Feed(row.data(), rowWithType, Z_FINISH, sink);
            if (type == 0 || size < bestSize) {
                best = type;
                bestSize = size;
            }
        }
        const std::vector<uint8_t>& chosen = rows[static_cast<size_t>(best)];
        std::copy(chosen.begin(), chosen.end(),
                  out.begin() + static_cast<ptrdiff_t>(i * rowWithType));
        stream.Feed(chosen.data(), rowWithType, Z_NO_FLUSH, sink);
    }
}
