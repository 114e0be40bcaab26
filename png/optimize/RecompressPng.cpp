/*
 * Rewrites a PNG from its unfiltered rows with newly chosen filters and a new deflate stream. The
 * rows are filtered with each strategy the effort's plan lists and compressed at a ranking level;
 * the winner is filtered again and compressed at full strength. The source is then walked a second
 * time for the chunks to keep, and the new IDAT and IEND follow them.
 */
#include "png/optimize/RecompressPng.h"

#include "png/format/ChunkFrames.h"
#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/EffortPlans.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/RawScanlines.h"

namespace {

// The rows of a picture of 65535 x 65535 pixels at 64 bits each.
constexpr size_t kLargestRows = size_t{65535} * 65535 * 8;

// Signature, IHDR without interlacing, and the source's PLTE and tRNS as they stand.
std::vector<uint8_t> FileHead(const uint8_t* file, size_t size) {
    std::vector<uint8_t> head(file, file + kFirstChunkOffset);
    size_t at = kFirstChunkOffset;
    ChunkFrame frame;
    // Stopping at the first IDAT loses no palette data, since PNG requires PLTE and tRNS to come
    // before it.
    while (NextChunkFrame(file, size, at, frame) && !TypeIs(frame.Type, kChunkIDAT)) {
        if (TypeIs(frame.Type, kChunkIHDR)) {
            std::vector<uint8_t> header(frame.Data, frame.Data + frame.Length);
            // Byte 12 is the interlace method. The rows written are whole ones from the top, so it
            // must be 0 even when the source was interlaced.
            header[12] = 0;
            AppendChunkFrame(head, frame.Type, header.data(), header.size());
        } else if (TypeIs(frame.Type, kChunkPLTE) || TypeIs(frame.Type, kChunktRNS)) {
            AppendChunkFrame(head, frame.Type, frame.Data, frame.Length);
        }
    }
    return head;
}

// The strategy whose filtered rows compress best at the ranking level.
FilterStrategy BestStrategy(const Scanlines& lines, size_t stride,
                            const std::vector<FilterStrategy>& strategies, int level,
                            std::vector<uint8_t>& filtered, ScratchBuffer& scratch) {
    // The list must not be empty. On equal sizes the earlier strategy stays, so the list's order
    // matters.
    FilterStrategy best = strategies.front();
    size_t bestBytes = SIZE_MAX;
    for (FilterStrategy strategy : strategies) {
        FilterScanlines(lines, stride, strategy, filtered);
        const size_t bytes =
            CompressWithLibdeflate(filtered.data(), filtered.size(), level, scratch);
        if (bytes < bestBytes) {
            bestBytes = bytes;
            best = strategy;
        }
    }
    return best;
}

// Takes the first tier whose UpTo covers the data, so a smaller tier has to precede a larger one
// to be used. With no fitting tier, or no thorough candidates, libdeflate at FinalLevel makes the
// stream.
std::vector<uint8_t> FinalStream(const std::vector<uint8_t>& filtered, const EffortPlan& plan,
                                 ScratchBuffer& scratch) {
    std::vector<uint8_t> stream;
    if (plan.ThoroughCandidates > 0) {
        for (const EffortPlan::ThoroughTier& tier : plan.ThoroughTiers) {
            if (filtered.size() <= tier.UpTo) {
                CompressThoroughly(filtered.data(), filtered.size(), tier.Search, stream);
                return stream;
            }
        }
    }
    const size_t bytes =
        CompressWithLibdeflate(filtered.data(), filtered.size(), plan.FinalLevel, scratch);
    // The scratch buffer may be longer than the stream; just the first bytes are output.
    stream.assign(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(bytes));
    return stream;
}

}  // namespace

bool RecompressPng(const uint8_t* file, size_t size, int effort, std::vector<uint8_t>& out) {
    RawScanlines raw;
    if (!ReadRawScanlines(file, size, kLargestRows, raw)) {
        return false;
    }
    Scanlines lines;
    lines.RowBytes = raw.RowBytes;
    lines.Height = raw.Height;
    lines.Bytes = std::move(raw.Rows);
    const EffortPlan& plan = PlanForEffort(effort);
    // Samples below 8 bits share bytes just as palette indexes do: 4-bit grey takes the index
    // list, 8-bit grey the byte list.
    const bool indexes = raw.ColorType == kColorPalette || raw.BitDepth < kDepth8;
    const std::vector<FilterStrategy>& strategies =
        indexes ? plan.IndexStrategies : plan.ByteStrategies;
    std::vector<uint8_t> filtered;
    ScratchBuffer scratch;
    const FilterStrategy best =
        BestStrategy(lines, raw.FilterStride, strategies, plan.RankLevel, filtered, scratch);
    // After the ranking, filtered holds the rows of the last strategy tried, not of the best.
    FilterScanlines(lines, raw.FilterStride, best, filtered);
    const std::vector<uint8_t> stream = FinalStream(filtered, plan, scratch);

    std::vector<uint8_t> result = FileHead(file, size);
    AppendIdatFrames(result, stream);
    AppendChunkFrame(result, kChunkIEND, nullptr, 0);
    // Assigned last, so out stays untouched on an earlier return or exception.
    out = std::move(result);
    return true;
}
