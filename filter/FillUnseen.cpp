#include "filter/FillUnseen.h"

#include <cstdint>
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

// The word of the transparent pixel to the left, which makes the pixel's filtered bytes zero
// under the Sub filter; else that of the transparent pixel above (zero under Up); else the
// pixel keeps its own. Only words already under alpha 0 are copied, so no new colour reaches
// a palette. Measured on sprite sets against a black fill, a choice per row among black,
// these copies and the Paeth or Average prediction, by the least sum of filtered bytes, came
// out larger: a row's sum does not see what the rows around it share.
template <typename Sample>
PixelWord<Sample> CheapWord(const ImageView<Sample>& image, int32_t x, int32_t y) {
    const auto* row = image.Row(y);
    if (x > 0 && !IsVisible<Sample>(row[x - 1])) {
        return row[x - 1];
    }
    if (y > 0 && !IsVisible<Sample>(image.Row(y - 1)[x])) {
        return image.Row(y - 1)[x];
    }
    return row[x];
}

}  // namespace

template <typename Sample>
void FillUnseenCheaply(const ImageView<Sample>& image, SeenScales scales) {
    if (image.Width <= 0 || image.Height <= 0) {
        return;
    }
    const VisibleBlocks blocks(image, scales == SeenScales::MipLevels);
    // Alpha never changes here, so which pixels are unseen does not depend on the order in
    // which they are rewritten.
    for (int32_t y = 0; y < image.Height; ++y) {
        for (int32_t x = 0; x < image.Width; ++x) {
            if (IsUnseen(image, blocks, x, y)) {
                SetPixelAt(image, x, y, CheapWord(image, x, y));
            }
        }
    }
}

template void FillUnseenCheaply(const ImageView<uint8_t>&, SeenScales);
template void FillUnseenCheaply(const ImageView<uint16_t>&, SeenScales);

void FillUnseenCheaply(TBitmap& image, SeenScales scales) {
    if (image.PixelFormat() == TPixelFormat::pf32bit) {
        FillUnseenCheaply(ViewOfBitmap(image), scales);
    }
}
