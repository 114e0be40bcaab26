#include "png/optimize/FinalLevelChoice.h"

#include <algorithm>

#include "png/optimize/DeflateStreams.h"

namespace {

// Four slices, one from the middle of each quarter of the data, so that an image whose top
// and bottom differ is judged on both. Each is 1/256 of the data, and never under 32 KiB:
// shorter slices hold too few rows for deflate to find the matches the whole image offers,
// and misjudged images of 1-4 MiB whose level-10 gain shows only over longer stretches.
constexpr size_t kSlices = 4;
constexpr size_t kSliceShare = 256;
constexpr size_t kShortestSlice = 32 * 1024;

size_t SliceBytes(size_t size) {
    return std::min(size / kSlices, std::max(size / kSliceShare, kShortestSlice));
}

template <typename Buffer>
size_t SlicesCompressed(const uint8_t* data, size_t size, int level, Buffer& scratch) {
    const size_t section = size / kSlices;
    const size_t slice = SliceBytes(size);
    size_t total = 0;
    for (size_t i = 0; i < kSlices; ++i) {
        const size_t begin = i * section + (section - slice) / 2;
        total += CompressWithLibdeflate(data + begin, slice, level, scratch);
    }
    return total;
}

template <typename Buffer>
int ChooseLevel(const uint8_t* data, size_t size, size_t rankedStream, const FinalLevels& levels,
                Buffer& scratch) {
    if (levels.Quick == levels.Thorough) {
        return levels.Thorough;
    }
    if (size <= levels.SlicesAbove) {
        const bool pays = rankedStream == 0 || rankedStream >= size / kThoroughLeastStreamShare;
        return pays ? levels.Thorough : levels.Quick;
    }
    const size_t slicesBytes = SliceBytes(size) * kSlices;
    const size_t quick = SlicesCompressed(data, size, levels.Quick, scratch);
    const size_t thorough = SlicesCompressed(data, size, levels.Thorough, scratch);
    return quick > thorough && quick - thorough >= slicesBytes / kThoroughLeastSavingShare
               ? levels.Thorough
               : levels.Quick;
}

}  // namespace

int ChooseFinalLevel(const uint8_t* data, size_t size, size_t rankedStream,
                     const FinalLevels& levels, ScratchBuffer& scratch) {
    return ChooseLevel(data, size, rankedStream, levels, scratch);
}

int ChooseFinalLevel(const uint8_t* data, size_t size, size_t rankedStream,
                     const FinalLevels& levels, std::vector<uint8_t>& scratch) {
    return ChooseLevel(data, size, rankedStream, levels, scratch);
}
