/*
 * Finds which transparent pixels are to be solved for and gives their tiles places in the solver's
 * vectors. The constructor makes two passes: the first notes which tiles hold a visible pixel, the
 * second uses those notes for a tile and its neighbours to set the bits and hand out entries in
 * running order. The image is not kept, so the result describes its alpha at the time of
 * construction.
 */
#include "filter/EdgeUnknowns.h"

#include <algorithm>

namespace {

// Rounds up without adding to pixels first, which could overflow near the largest int32_t: 33
// pixels give 2 + 1 = 3 tiles, 32 give 2 and 0 give 0.
int32_t TilesFor(int32_t pixels) {
    return pixels / kUnknownTileSide + (pixels % kUnknownTileSide != 0 ? 1 : 0);
}

template <typename Sample>
bool Visible(PixelWord<Sample> word) {
    return (word & SampleTraits<Sample>::kAlphaMask) != 0;
}

// Whether any pixel of the tile at tile column tx, row ty is visible.
template <typename Sample>
bool TileHoldsVisible(const ImageView<const Sample>& grid, int32_t tx, int32_t ty) {
    const int32_t left = tx * kUnknownTileSide;
    const int32_t right = std::min(left + kUnknownTileSide, grid.Width);
    const int32_t top = ty * kUnknownTileSide;
    const int32_t bottom = std::min(top + kUnknownTileSide, grid.Height);
    for (int32_t y = top; y < bottom; ++y) {
        const PixelWord<Sample>* row = grid.Row(y);
        for (int32_t x = left; x < right; ++x) {
            if (Visible<Sample>(row[x])) {
                return true;
            }
        }
    }
    return false;
}

// For a transparent pixel this asks about its eight neighbours. It reads one pixel beyond the
// image at the edges and relies on PixelAt to handle that.
template <typename Sample>
bool TouchesVisible(const ImageView<const Sample>& grid, int32_t x, int32_t y) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (Visible<Sample>(PixelAt(grid, x + dx, y + dy))) {
                return true;
            }
        }
    }
    return false;
}

// The unknowns of one tile. In a tile with a visible pixel every transparent pixel is one (its
// level 4 block sees alpha); in a tile without, only transparent pixels that touch a visible
// pixel of a neighbouring tile are, which needs a visible pixel in one of those tiles.
template <typename Sample>
UnknownTile FindTileUnknowns(const ImageView<const Sample>& grid, int32_t tx, int32_t ty,
                             bool holdsVisible, bool besideVisible) {
    UnknownTile tile;
    // Spares tiles far from anything visible the scan of their pixels.
    if (!holdsVisible && !besideVisible) {
        return tile;
    }
    const int32_t left = tx * kUnknownTileSide;
    const int32_t top = ty * kUnknownTileSide;
    const int32_t width = std::min(kUnknownTileSide, grid.Width - left);
    const int32_t height = std::min(kUnknownTileSide, grid.Height - top);
    for (int32_t j = 0; j < height; ++j) {
        const PixelWord<Sample>* row = grid.Row(top + j);
        for (int32_t i = 0; i < width; ++i) {
            const int32_t x = left + i;
            // The costlier neighbour test runs only for transparent pixels of a tile without a
            // visible one.
            if (Visible<Sample>(row[x]) || (!holdsVisible && !TouchesVisible(grid, x, top + j))) {
                continue;
            }
            // Four rows of 16 bits share a word: pixel (5, 6) sets bit 16 * 2 + 5 = 37 of Rows[1].
            tile.Rows[static_cast<size_t>(j / 4)] |= uint64_t{1} << (16 * (j % 4) + i);
        }
    }
    return tile;
}

int CountBits(const UnknownTile& tile) {
    int count = 0;
    for (uint64_t rows : tile.Rows) {
        count += __builtin_popcountll(rows);
    }
    return count;
}

}  // namespace

template <typename Sample>
EdgeUnknowns::EdgeUnknowns(const ImageView<const Sample>& grid)
    : tilesAcross_(TilesFor(grid.Width)), tilesDown_(TilesFor(grid.Height)) {
    const size_t tiles = static_cast<size_t>(tilesAcross_) * static_cast<size_t>(tilesDown_);
    // Filled completely before the second pass, which also looks at tiles to the right and below.
    std::vector<uint8_t> holdsVisible(tiles);
    for (int32_t ty = 0; ty < tilesDown_; ++ty) {
        for (int32_t tx = 0; tx < tilesAcross_; ++tx) {
            holdsVisible[static_cast<size_t>(ty) * tilesAcross_ + tx] =
                TileHoldsVisible(grid, tx, ty);
        }
    }
    // The range test comes first, so a position outside the image answers false without indexing
    // the vector.
    const auto holds = [&](int32_t tx, int32_t ty) {
        return tx >= 0 && ty >= 0 && tx < tilesAcross_ && ty < tilesDown_ &&
               holdsVisible[static_cast<size_t>(ty) * tilesAcross_ + tx] != 0;
    };
    tiles_.resize(tiles);
    for (int32_t ty = 0; ty < tilesDown_; ++ty) {
        for (int32_t tx = 0; tx < tilesAcross_; ++tx) {
            bool beside = false;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    // Includes the tile itself, at dx = dy = 0.
                    beside = beside || holds(tx + dx, ty + dy);
                }
            }
            UnknownTile tile = FindTileUnknowns(grid, tx, ty, holds(tx, ty), beside);
            count_ += static_cast<uint64_t>(CountBits(tile));
            if (!tile.Empty()) {
                // Taken before entries_ grows. An empty tile keeps First at 0, which is also the
                // first used tile's value, so Empty() has to be asked before First is used.
                tile.First = entries_;
                const int32_t width =
                    std::min(kUnknownTileSide, grid.Width - tx * kUnknownTileSide);
                const int32_t height =
                    std::min(kUnknownTileSide, grid.Height - ty * kUnknownTileSide);
                // Counts every pixel of the clipped tile, not just its unknowns. In a 20 x 16
                // image the tiles take 256 and 64 entries; if only the second has unknowns, it
                // starts at 0 and the total is 64.
                entries_ += static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
            }
            tiles_[static_cast<size_t>(ty) * tilesAcross_ + tx] = tile;
        }
    }
}

// The constructor's body is in this source file, so these two sample types are the ones other
// files can link against.
template EdgeUnknowns::EdgeUnknowns(const ImageView<const uint8_t>&);
template EdgeUnknowns::EdgeUnknowns(const ImageView<const uint16_t>&);

// Lets a caller ask for the neighbours of an edge tile without its own range check. Both returned
// references point into this object and last only as long as it does.
const UnknownTile& EdgeUnknowns::TileOrEmpty(int32_t tx, int32_t ty) const {
    if (tx < 0 || ty < 0 || tx >= tilesAcross_ || ty >= tilesDown_) {
        return none_;
    }
    return Tile(tx, ty);
}
