#include "filter/FillUnseen.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

namespace {

// The side of a mip level 4 block: every box sample of levels 1 to 4 lies inside one.
constexpr int32_t kBlockSide = 16;

template <typename Sample>
bool IsVisible(PixelWord<Sample> word) {
    return (word & SampleTraits<Sample>::kAlphaMask) != 0;
}

// Which aligned 16 x 16 blocks hold a visible pixel.
class VisibleBlocks {
public:
    template <typename Sample>
    VisibleBlocks(const ImageView<Sample>& image, bool wanted)
        : columns_(wanted ? (image.Width + kBlockSide - 1) / kBlockSide : 0),
          holds_(static_cast<size_t>(columns_) *
                     static_cast<size_t>(wanted ? (image.Height + kBlockSide - 1) / kBlockSide : 0),
                 false) {
        if (!wanted) {
            return;
        }
        for (int32_t y = 0; y < image.Height; ++y) {
            const auto* row = image.Row(y);
            for (int32_t x = 0; x < image.Width; ++x) {
                if (IsVisible<Sample>(row[x])) {
                    holds_[Index(x, y)] = true;
                }
            }
        }
    }

    // False everywhere when the blocks were not wanted.
    bool HoldsVisible(int32_t x, int32_t y) const { return columns_ != 0 && holds_[Index(x, y)]; }

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y / kBlockSide) * static_cast<size_t>(columns_) +
               static_cast<size_t>(x / kBlockSide);
    }

    int32_t columns_;
    std::vector<bool> holds_;
};

// A bilinear footprint that holds both pixels exists exactly when they are 8-neighbours.
template <typename Sample>
bool TouchesVisible(const ImageView<Sample>& image, int32_t x, int32_t y) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (IsVisible<Sample>(PixelAt(image, x + dx, y + dy))) {
                return true;
            }
        }
    }
    return false;
}

template <typename Sample>
bool IsUnseen(const ImageView<Sample>& image, const VisibleBlocks& blocks, int32_t x, int32_t y) {
    return !IsVisible<Sample>(image.Row(y)[x]) && !TouchesVisible(image, x, y) &&
           !blocks.HoldsVisible(x, y);
}

// Marks the row's unseen pixels; false when the row holds none but unseen ones.
template <typename Sample>
bool MarkUnseen(const ImageView<Sample>& image, const VisibleBlocks& blocks, int32_t y,
                std::vector<uint8_t>& unseen) {
    bool anySeen = false;
    for (int32_t x = 0; x < image.Width; ++x) {
        unseen[static_cast<size_t>(x)] = IsUnseen(image, blocks, x, y) ? 1 : 0;
        anySeen = anySeen || unseen[static_cast<size_t>(x)] == 0;
    }
    return anySeen;
}

// What the image offers for the rows no sample sees anywhere, gathered row by row before each
// row is filled: transparent black where the image holds it, else the word of the first seen
// transparent pixel, else (nothing is seen) the first word. Blank rows are then alike and
// filter to zeros under every filter type, black ones also the bytes predicted from them.
// Seen pixels never change, and black stays where blank rows take it, so a second fill picks
// the same word. Only a word already under alpha 0 is taken: no new colour reaches a palette.
template <typename Sample>
class BlankWord {
public:
    void Note(const PixelWord<Sample>* row, int32_t width, const std::vector<uint8_t>& unseen) {
        for (int32_t x = 0; x < width && !black_; ++x) {
            black_ = row[x] == PixelWord<Sample>{0};
            if (!seen_ && unseen[static_cast<size_t>(x)] == 0 && !IsVisible<Sample>(row[x])) {
                seen_ = row[x];
            }
        }
        if (!first_ && width > 0) {
            first_ = row[0];
        }
    }

    PixelWord<Sample> Word() const {
        return black_ ? PixelWord<Sample>{0} : seen_.value_or(first_.value_or(0));
    }

private:
    bool black_ = false;
    std::optional<PixelWord<Sample>> seen_;
    std::optional<PixelWord<Sample>> first_;
};

// Each run of unseen pixels in a row takes the word of the seen pixel before it, or after it
// when the run starts the row, so that its bytes filter to zero under Sub and Paeth but for
// the run's first pixel. That pixel is transparent: a visible one would make its neighbour
// seen. Measured on the sprite sets against a black fill, these runs and black blank rows
// came out smallest among: copying the pixel to the left, else the one above; runs that copy
// the row above where it is unseen; blank rows that copy the row above; runs split between
// the seen pixels on either side; a choice per row by the least sum of filtered bytes; the
// Paeth or Average prediction.
template <typename Sample>
void FillRuns(const ImageView<Sample>& image, int32_t y, const std::vector<uint8_t>& unseen) {
    auto* row = image.Row(y);
    const int32_t width = image.Width;
    for (int32_t start = 0; start < width;) {
        if (unseen[static_cast<size_t>(start)] == 0) {
            ++start;
            continue;
        }
        int32_t end = start;
        while (end < width && unseen[static_cast<size_t>(end)] != 0) {
            ++end;
        }
        const PixelWord<Sample> word = start > 0 ? row[start - 1] : row[end];
        std::fill(row + start, row + end, word);
        start = end;
    }
}

}  // namespace

template <typename Sample>
void FillUnseenCheaply(const ImageView<Sample>& image, SeenScales scales) {
    if (image.Width <= 0 || image.Height <= 0) {
        return;
    }
    const VisibleBlocks blocks(image, scales == SeenScales::MipLevels);
    BlankWord<Sample> blank;
    std::vector<int32_t> blankRows;
    std::vector<uint8_t> unseen(static_cast<size_t>(image.Width));
    // Alpha never changes here and only seen pixels are copied, so which pixels are unseen
    // and what they take do not depend on the order in which they are rewritten.
    for (int32_t y = 0; y < image.Height; ++y) {
        const bool anySeen = MarkUnseen(image, blocks, y, unseen);
        blank.Note(image.Row(y), image.Width, unseen);
        if (anySeen) {
            FillRuns(image, y, unseen);
        } else {
            blankRows.push_back(y);
        }
    }
    const PixelWord<Sample> word = blank.Word();
    for (int32_t y : blankRows) {
        std::fill(image.Row(y), image.Row(y) + image.Width, word);
    }
}

template void FillUnseenCheaply(const ImageView<uint8_t>&, SeenScales);
template void FillUnseenCheaply(const ImageView<uint16_t>&, SeenScales);

void FillUnseenCheaply(TBitmap& image, SeenScales scales) {
    if (image.PixelFormat() == TPixelFormat::pf32bit) {
        FillUnseenCheaply(ViewOfBitmap(image), scales);
    }
}
