/*
 * Spreads colour outwards from the visible pixels in a breadth-first walk. The constructor copies
 * the image into a flat array and marks what already has a colour; Run then fills one ring at a
 * time and copies the rows back. A state per pixel steers the walk, so each pixel is queued and
 * coloured at most once.
 */
#include "tools/halo/FullBleed.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/TBitmap.h"

namespace {

// A pixel without colour becomes queued when a ring picks it up and coloured when that ring is
// written; visible pixels start as coloured.
enum : uint8_t { kNoColour = 0, kColoured = 1, kQueued = 2 };

class Bleeder {
public:
    explicit Bleeder(TBitmap& image)
        : image_(image), width_(image.Width()), height_(image.Height()) {
        words_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        state_.resize(words_.size(), kNoColour);
        for (int32_t y = 0; y < height_; ++y) {
            std::memcpy(&words_[Index(0, y)], image_.ScanLine(y), static_cast<size_t>(width_) * 4);
        }
        for (size_t i = 0; i < words_.size(); ++i) {
            state_[i] = (words_[i] >> 24) ? kColoured : kNoColour;
        }
    }

    void Run() {
        std::vector<size_t> ring;
        for (size_t i = 0; i < words_.size(); ++i) {
            if (state_[i] == kColoured) {
                QueueNeighbours(i, ring);
            }
        }
        std::vector<uint32_t> colours;
        while (!ring.empty()) {
            colours.clear();
            // All means are taken before any is stored, so pixels of one ring don't influence each
            // other and the result doesn't depend on the order of the queue.
            for (size_t i : ring) {
                colours.push_back(MeanOfColouredNeighbours(i));
            }
            std::vector<size_t> next;
            for (size_t k = 0; k < ring.size(); ++k) {
                words_[ring[k]] = colours[k];
                state_[ring[k]] = kColoured;
            }
            // Runs after the whole ring is marked coloured, so it finds only pixels further out.
            // With none left, next is empty and the loop ends.
            for (size_t i : ring) {
                QueueNeighbours(i, next);
            }
            ring.swap(next);
        }
        for (int32_t y = 0; y < height_; ++y) {
            std::memcpy(image_.ScanLine(y), &words_[Index(0, y)], static_cast<size_t>(width_) * 4);
        }
    }

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    template <class Visit>
    void ForEachNeighbour(size_t i, Visit&& visit) const {
        const auto x = static_cast<int32_t>(i % static_cast<size_t>(width_));
        const auto y = static_cast<int32_t>(i / static_cast<size_t>(width_));
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx;
                const int32_t ny = y + dy;
                // Skips the pixel itself and clips at the borders, so a corner has three
                // neighbours instead of eight.
                if ((dx != 0 || dy != 0) && nx >= 0 && ny >= 0 && nx < width_ && ny < height_) {
                    visit(Index(nx, ny));
                }
            }
        }
    }

    void QueueNeighbours(size_t i, std::vector<size_t>& ring) {
        ForEachNeighbour(i, [&](size_t n) {
            if (state_[n] == kNoColour) {
                // Marking at once keeps a pixel that touches several coloured ones from entering
                // the ring twice.
                state_[n] = kQueued;
                ring.push_back(n);
            }
        });
    }

    uint32_t MeanOfColouredNeighbours(size_t i) const {
        uint32_t sums[3] = {0, 0, 0};
        uint32_t count = 0;
        ForEachNeighbour(i, [&](size_t n) {
            // Queued neighbours are left out, since they have no colour of their own yet.
            if (state_[n] == kColoured) {
                sums[0] += (words_[n] >> 16) & 0xFF;
                sums[1] += (words_[n] >> 8) & 0xFF;
                sums[2] += words_[n] & 0xFF;
                ++count;
            }
        });
        // Rounded to the nearest value; every pixel queued has at least one coloured neighbour.
        uint32_t word = 0;
        for (uint32_t sum : sums) {
            // Adding half the count rounds to nearest: reds 255 and 0 give (2 * 255 + 2) / 4 =
            // 128. Three shifts leave the top byte 0, which is right because only fully
            // transparent pixels are queued.
            word = word << 8 | (2 * sum + count) / (2 * count);
        }
        return word;
    }

    TBitmap& image_;
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> words_;
    std::vector<uint8_t> state_;
};

}  // namespace

void FullBleed(TBitmap& image) {
    // The bleeder divides by the width and reads four bytes a pixel, so empty images and other
    // formats stop here.
    if (image.PixelFormat() != TPixelFormat::pf32bit || image.Width() <= 0 || image.Height() <= 0) {
        return;
    }
    Bleeder(image).Run();
}
