// The fully transparent pixels whose colours the least-squares edge fill solves for, and where
// each one's value lives in the solver's vectors.
//
// A fully transparent pixel is an unknown when some sample of the halo measure that covers it
// has alpha above 0: its 16 x 16 block (the mip level 4 block, which holds its level 1 to 3
// blocks too) holds a visible pixel, or one of its eight neighbours is visible (the bilinear
// footprints that cover a pixel cover exactly its 3 x 3 neighbourhood). Every other
// transparent pixel is free: no sample sees it.
//
// The image is cut into tiles of 16 x 16 pixels aligned with the mip level 4 blocks (cut
// short at the right and bottom edges). The solver's vectors hold one entry for every pixel of
// every tile that has an unknown, tile after tile in rows from the top left, and inside a tile
// row by row from its top left, so a tile's values lie together and its neighbours' are found
// without a search; the entries of its visible and free pixels stay unused. Each tile keeps a
// bit per pixel and where its entries start: 40 bytes per tile, about 0.16 bytes per pixel.
// There are never more entries than pixels.
//
// Built once from an image and read only afterwards; may then be shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/ImageView.h"

inline constexpr int32_t kUnknownTileSide = 16;

struct UnknownTile {
    // Bit 16 * (y % 4) + x of Rows[y / 4] is set when pixel (x, y) of the tile is an unknown.
    std::array<uint64_t, 4> Rows{};
    uint64_t First = 0;  // the entry of the tile's top left pixel, when it has unknowns

    uint32_t RowBits(int32_t y) const {
        return static_cast<uint32_t>(Rows[static_cast<size_t>(y / 4)] >> (16 * (y % 4))) & 0xFFFF;
    }
    bool Empty() const { return (Rows[0] | Rows[1] | Rows[2] | Rows[3]) == 0; }
};

class EdgeUnknowns {
public:
    // Made for 8-bit and 16-bit samples.
    template <typename Sample>
    explicit EdgeUnknowns(const ImageView<const Sample>& grid);

    int32_t TilesAcross() const { return tilesAcross_; }
    int32_t TilesDown() const { return tilesDown_; }
    // Unknowns, and entries in the solver's vectors: each at most the number of pixels.
    uint64_t Count() const { return count_; }
    uint64_t Entries() const { return entries_; }
    const UnknownTile& Tile(int32_t tx, int32_t ty) const {
        return tiles_[static_cast<size_t>(ty) * static_cast<size_t>(tilesAcross_) +
                      static_cast<size_t>(tx)];
    }
    // A tile outside the image reads as one without unknowns.
    const UnknownTile& TileOrEmpty(int32_t tx, int32_t ty) const;

private:
    int32_t tilesAcross_ = 0;
    int32_t tilesDown_ = 0;
    uint64_t count_ = 0;
    uint64_t entries_ = 0;
    std::vector<UnknownTile> tiles_;
    UnknownTile none_;
};
