#include "filter/HaloNormalEquations.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSide = kUnknownTileSide;
// A tile's window: its own 16 x 16 pixels, one column of the tile on its right and one row of
// the tile below.
constexpr int kSpan = kSide + 1;

// Where a tile lies and how much of its window is inside the image.
struct TileFrame {
    int32_t tx = 0;
    int32_t ty = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;   // own columns inside the image, 1 to 16
    int32_t height = 0;  // own rows inside the image, 1 to 16
    bool rightInside = false;
    bool bottomInside = false;
};

template <typename View>
TileFrame FrameOf(const View& grid, int32_t tx, int32_t ty) {
    TileFrame frame;
    frame.tx = tx;
    frame.ty = ty;
    frame.left = tx * kSide;
    frame.top = ty * kSide;
    frame.width = std::min(kSide, grid.Width - frame.left);
    frame.height = std::min(kSide, grid.Height - frame.top);
    frame.rightInside = frame.left + kSide < grid.Width;
    frame.bottomInside = frame.top + kSide < grid.Height;
    return frame;
}

// A tile is visited when its window holds an unknown; its own tile and the three it reaches
// into are checked whole, which may visit a few tiles for nothing but misses none.
bool WindowMayHoldUnknowns(const EdgeUnknowns& unknowns, int32_t tx, int32_t ty) {
    return !unknowns.TileOrEmpty(tx, ty).Empty() || !unknowns.TileOrEmpty(tx + 1, ty).Empty() ||
           !unknowns.TileOrEmpty(tx, ty + 1).Empty() ||
           !unknowns.TileOrEmpty(tx + 1, ty + 1).Empty();
}

// The window's pixel words; 0, a transparent word, outside the image.
template <typename Sample>
struct WindowWords {
    PixelWord<Sample> At[kSpan][kSpan];
};

template <typename Sample>
void ReadWords(const ImageView<const Sample>& grid, const TileFrame& frame,
               WindowWords<Sample>& words) {
    std::memset(words.At, 0, sizeof(words.At));
    const int columns = frame.width + (frame.rightInside ? 1 : 0);
    const int rows = frame.height + (frame.bottomInside ? 1 : 0);
    for (int j = 0; j < rows; ++j) {
        std::memcpy(words.At[j], grid.Row(frame.top + j) + frame.left,
                    static_cast<size_t>(columns) * sizeof(PixelWord<Sample>));
    }
}

// Gives the column and row just past the image's right and bottom edges the values of the last
// ones, so that a bilinear footprint there counts its last column or row twice, as clamping
// does. The corner takes the last pixel's value.
template <typename T>
void ClampEdges(const TileFrame& frame, T (&at)[kSpan][kSpan]) {
    if (!frame.rightInside) {
        for (int j = 0; j < kSpan; ++j) {
            std::memcpy(&at[j][frame.width], &at[j][frame.width - 1], sizeof(T));
        }
    }
    if (!frame.bottomInside) {
        for (int i = 0; i < kSpan; ++i) {
            std::memcpy(&at[frame.height][i], &at[frame.height - 1][i], sizeof(T));
        }
    }
}

}  // namespace

// The weight c_s of every sample of a tile.
struct TileSampleWeights {
    float Bilinear[kSide][kSide];
    float Level1[8][8];
    float Level2[4][4];
    float Level3[2][2];
    float Level4;
};

namespace {

// The weights of a tile's samples and their alpha sums A.
struct TileCoefficients : TileSampleWeights {
    uint32_t BilinearAlpha[kSide][kSide];
    uint32_t Level1Alpha[8][8];
    uint32_t Level2Alpha[4][4];
    uint32_t Level3Alpha[2][2];
    uint32_t Level4Alpha;
};

// Pixels of the tile inside a block of side `side` at block column bi, row bj.
int PixelsInBlock(const TileFrame& frame, int side, int bi, int bj) {
    const int columns = std::max(0, std::min(side, frame.width - side * bi));
    const int rows = std::max(0, std::min(side, frame.height - side * bj));
    return columns * rows;
}

float BlockCoefficient(uint32_t alpha, float weight, int pixels) {
    if (alpha == 0 || pixels == 0) {
        return 0.0f;
    }
    const float n = static_cast<float>(pixels);
    return static_cast<float>(alpha) * weight / (n * n * n);
}

template <typename Sample>
void FindCoefficients(const WindowWords<Sample>& words, const TileFrame& frame,
                      const HaloScaleWeights& weights, TileCoefficients& c) {
    uint32_t alpha[kSpan][kSpan];
    for (int j = 0; j < kSpan; ++j) {
        for (int i = 0; i < kSpan; ++i) {
            alpha[j][i] = SampleTraits<Sample>::Alpha(words.At[j][i]);
        }
    }
    // Blocks first: they read the window before the clamped copies go in.
    for (int bj = 0; bj < 8; ++bj) {
        for (int bi = 0; bi < 8; ++bi) {
            c.Level1Alpha[bj][bi] = alpha[2 * bj][2 * bi] + alpha[2 * bj][2 * bi + 1] +
                                    alpha[2 * bj + 1][2 * bi] + alpha[2 * bj + 1][2 * bi + 1];
        }
    }
    for (int bj = 0; bj < 4; ++bj) {
        for (int bi = 0; bi < 4; ++bi) {
            c.Level2Alpha[bj][bi] =
                c.Level1Alpha[2 * bj][2 * bi] + c.Level1Alpha[2 * bj][2 * bi + 1] +
                c.Level1Alpha[2 * bj + 1][2 * bi] + c.Level1Alpha[2 * bj + 1][2 * bi + 1];
        }
    }
    for (int bj = 0; bj < 2; ++bj) {
        for (int bi = 0; bi < 2; ++bi) {
            c.Level3Alpha[bj][bi] =
                c.Level2Alpha[2 * bj][2 * bi] + c.Level2Alpha[2 * bj][2 * bi + 1] +
                c.Level2Alpha[2 * bj + 1][2 * bi] + c.Level2Alpha[2 * bj + 1][2 * bi + 1];
        }
    }
    c.Level4Alpha =
        c.Level3Alpha[0][0] + c.Level3Alpha[0][1] + c.Level3Alpha[1][0] + c.Level3Alpha[1][1];
    for (int bj = 0; bj < 8; ++bj) {
        for (int bi = 0; bi < 8; ++bi) {
            c.Level1[bj][bi] = BlockCoefficient(c.Level1Alpha[bj][bi], weights.Mip[1],
                                                PixelsInBlock(frame, 2, bi, bj));
        }
    }
    for (int bj = 0; bj < 4; ++bj) {
        for (int bi = 0; bi < 4; ++bi) {
            c.Level2[bj][bi] = BlockCoefficient(c.Level2Alpha[bj][bi], weights.Mip[2],
                                                PixelsInBlock(frame, 4, bi, bj));
        }
    }
    for (int bj = 0; bj < 2; ++bj) {
        for (int bi = 0; bi < 2; ++bi) {
            c.Level3[bj][bi] = BlockCoefficient(c.Level3Alpha[bj][bi], weights.Mip[3],
                                                PixelsInBlock(frame, 8, bi, bj));
        }
    }
    c.Level4 = BlockCoefficient(c.Level4Alpha, weights.Mip[4], PixelsInBlock(frame, 16, 0, 0));
    ClampEdges(frame, alpha);
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            const uint32_t sum =
                alpha[j][i] + alpha[j][i + 1] + alpha[j + 1][i] + alpha[j + 1][i + 1];
            const bool inside = i < frame.width && j < frame.height;
            c.BilinearAlpha[j][i] = inside ? sum : 0;
            c.Bilinear[j][i] = inside ? static_cast<float>(sum) * weights.Bilinear : 0.0f;
        }
    }
}

// One channel's values at every window position.
using ChannelWindow = float[kSpan][kSpan];

// Per sample, what its texel sum should be: n times its alpha-weighted colour, 0 for a sample
// without alpha. Only the residual needs targets; the operator works on differences.
struct ChannelTargets {
    float Bilinear[kSide][kSide];
    float Level1[8][8];
    float Level2[4][4];
    float Level3[2][2];
    float Level4;
};

// Sums of the window's own pixels over the mip blocks, level by level.
struct LevelSums {
    float Level1[8][8];
    float Level2[4][4];
    float Level3[2][2];
    float Level4;
};

void SumBlocks(const ChannelWindow& v, LevelSums& s) {
    for (int bj = 0; bj < 8; ++bj) {
        for (int bi = 0; bi < 8; ++bi) {
            s.Level1[bj][bi] = (v[2 * bj][2 * bi] + v[2 * bj][2 * bi + 1]) +
                               (v[2 * bj + 1][2 * bi] + v[2 * bj + 1][2 * bi + 1]);
        }
    }
    for (int bj = 0; bj < 4; ++bj) {
        for (int bi = 0; bi < 4; ++bi) {
            s.Level2[bj][bi] = (s.Level1[2 * bj][2 * bi] + s.Level1[2 * bj][2 * bi + 1]) +
                               (s.Level1[2 * bj + 1][2 * bi] + s.Level1[2 * bj + 1][2 * bi + 1]);
        }
    }
    for (int bj = 0; bj < 2; ++bj) {
        for (int bi = 0; bi < 2; ++bi) {
            s.Level3[bj][bi] = (s.Level2[2 * bj][2 * bi] + s.Level2[2 * bj][2 * bi + 1]) +
                               (s.Level2[2 * bj + 1][2 * bi] + s.Level2[2 * bj + 1][2 * bi + 1]);
        }
    }
    s.Level4 = (s.Level3[0][0] + s.Level3[0][1]) + (s.Level3[1][0] + s.Level3[1][1]);
}

template <bool kTargets>
float Weigh(float coefficient, float sum, float target) {
    return coefficient * (kTargets ? sum - target : sum);
}

// The mip blocks' share, which starts `out`: every own pixel gets the weighted residuals of its
// blocks at levels 4, 3, 2 and 1, added in that order; the rest of the window gets 0.
template <bool kTargets>
void SetBlockTerms(const TileFrame& frame, const TileSampleWeights& c, const ChannelWindow& v,
                   const ChannelTargets* t, ChannelWindow& out) {
    LevelSums s;
    SumBlocks(v, s);
    const float z4 = Weigh<kTargets>(c.Level4, s.Level4, kTargets ? t->Level4 : 0.0f);
    float u3[2][2];
    for (int bj = 0; bj < 2; ++bj) {
        for (int bi = 0; bi < 2; ++bi) {
            u3[bj][bi] = z4 + Weigh<kTargets>(c.Level3[bj][bi], s.Level3[bj][bi],
                                              kTargets ? t->Level3[bj][bi] : 0.0f);
        }
    }
    float u2[4][4];
    for (int bj = 0; bj < 4; ++bj) {
        for (int bi = 0; bi < 4; ++bi) {
            u2[bj][bi] = u3[bj / 2][bi / 2] + Weigh<kTargets>(c.Level2[bj][bi], s.Level2[bj][bi],
                                                              kTargets ? t->Level2[bj][bi] : 0.0f);
        }
    }
    float u1[8][8];
    for (int bj = 0; bj < 8; ++bj) {
        for (int bi = 0; bi < 8; ++bi) {
            u1[bj][bi] = u2[bj / 2][bi / 2] + Weigh<kTargets>(c.Level1[bj][bi], s.Level1[bj][bi],
                                                              kTargets ? t->Level1[bj][bi] : 0.0f);
        }
    }
    std::memset(out, 0, sizeof(out));
    for (int j = 0; j < frame.height; ++j) {
        for (int i = 0; i < frame.width; ++i) {
            out[j][i] = u1[j / 2][i / 2];
        }
    }
}

// The smoothness share: mu times the difference across every pair whose left or upper pixel is
// an own pixel and whose other pixel lies inside the image.
void AddPairTerms(const TileFrame& frame, float mu, const ChannelWindow& v, ChannelWindow& out) {
    const int columns = frame.width + (frame.rightInside ? 1 : 0);
    const int rows = frame.height + (frame.bottomInside ? 1 : 0);
    for (int j = 0; j < frame.height; ++j) {
        for (int i = 0; i < frame.width; ++i) {
            if (i + 1 < columns) {
                const float d = mu * (v[j][i] - v[j][i + 1]);
                out[j][i] += d;
                out[j][i + 1] -= d;
            }
            if (j + 1 < rows) {
                const float d = mu * (v[j][i] - v[j + 1][i]);
                out[j][i] += d;
                out[j + 1][i] -= d;
            }
        }
    }
}

// The bilinear share, on values whose edges are already clamped. Each position gathers the
// weighted residuals of the (up to) four footprints that cover it; what lands on the clamped
// copies past the image's edges is handed back to the pixels they copy.
template <bool kTargets>
void AddBilinearTerms(const TileFrame& frame, const TileSampleWeights& c, const ChannelWindow& v,
                      const ChannelTargets* t, ChannelWindow& out) {
    // z[j + 1][i + 1] is the footprint at (i, j); the row and column 0 stay 0.
    float z[kSpan + 1][kSpan + 1];
    std::memset(z, 0, sizeof(z));
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            float sum = (v[j][i] + v[j][i + 1]) + (v[j + 1][i] + v[j + 1][i + 1]);
            if (kTargets) {
                sum -= t->Bilinear[j][i];
            }
            z[j + 1][i + 1] = c.Bilinear[j][i] * sum;
        }
    }
    for (int j = 0; j < kSpan; ++j) {
        for (int i = 0; i < kSpan; ++i) {
            out[j][i] += (z[j + 1][i + 1] + z[j + 1][i]) + (z[j][i + 1] + z[j][i]);
        }
    }
    if (!frame.bottomInside) {
        for (int i = 0; i < kSpan; ++i) {
            out[frame.height - 1][i] += out[frame.height][i];
            out[frame.height][i] = 0.0f;
        }
    }
    if (!frame.rightInside) {
        for (int j = 0; j < kSpan; ++j) {
            out[j][frame.width - 1] += out[j][frame.width];
            out[j][frame.width] = 0.0f;
        }
    }
}

// Every term of one tile on one channel's values `v` (0 outside the image, clamped on the way)
// into `out`.
template <bool kTargets>
void AccumulateChannel(const TileFrame& frame, const TileSampleWeights& c, float mu,
                       ChannelWindow& v, const ChannelTargets* t, ChannelWindow& out) {
    SetBlockTerms<kTargets>(frame, c, v, t, out);
    if (mu > 0.0f) {
        AddPairTerms(frame, mu, v, out);
    }
    ClampEdges(frame, v);
    AddBilinearTerms<kTargets>(frame, c, v, t, out);
}

// Where the window's values lie in a vector: the rows of the own tile, the left column of the
// tile on the right, the top row of the tile below and the corner; -1 for a tile without
// unknowns, whose values are 0.
struct WindowEntries {
    int64_t own = -1;
    int64_t right = -1;
    int32_t rightWidth = 0;
    int64_t below = -1;
    int64_t corner = -1;
};

int64_t EntryOf(const UnknownTile& tile) {
    return tile.Empty() ? -1 : static_cast<int64_t>(tile.First);
}

template <typename View>
WindowEntries FindEntries(const View& grid, const EdgeUnknowns& unknowns, const TileFrame& frame) {
    WindowEntries e;
    e.own = EntryOf(unknowns.Tile(frame.tx, frame.ty));
    if (frame.rightInside) {
        e.right = EntryOf(unknowns.Tile(frame.tx + 1, frame.ty));
        e.rightWidth = std::min(kSide, grid.Width - frame.left - kSide);
    }
    if (frame.bottomInside) {
        e.below = EntryOf(unknowns.Tile(frame.tx, frame.ty + 1));
    }
    if (frame.rightInside && frame.bottomInside) {
        e.corner = EntryOf(unknowns.Tile(frame.tx + 1, frame.ty + 1));
    }
    return e;
}

void GatherChannel(const WindowEntries& e, const TileFrame& frame, const float* vector,
                   ChannelWindow& v) {
    std::memset(v, 0, sizeof(v));
    if (e.own >= 0) {
        for (int j = 0; j < frame.height; ++j) {
            std::memcpy(v[j], vector + e.own + j * frame.width,
                        static_cast<size_t>(frame.width) * sizeof(float));
        }
    }
    if (e.right >= 0) {
        for (int j = 0; j < frame.height; ++j) {
            v[j][kSide] = vector[e.right + j * e.rightWidth];
        }
    }
    if (e.below >= 0) {
        std::memcpy(v[kSide], vector + e.below, static_cast<size_t>(frame.width) * sizeof(float));
    }
    if (e.corner >= 0) {
        v[kSide][kSide] = vector[e.corner];
    }
}

void ScatterChannel(const WindowEntries& e, const TileFrame& frame, const ChannelWindow& v,
                    float* vector) {
    if (e.own >= 0) {
        for (int j = 0; j < frame.height; ++j) {
            float* row = vector + e.own + j * frame.width;
            for (int i = 0; i < frame.width; ++i) {
                row[i] += v[j][i];
            }
        }
    }
    if (e.right >= 0) {
        for (int j = 0; j < frame.height; ++j) {
            vector[e.right + j * e.rightWidth] += v[j][kSide];
        }
    }
    if (e.below >= 0) {
        for (int i = 0; i < frame.width; ++i) {
            vector[e.below + i] += v[kSide][i];
        }
    }
    if (e.corner >= 0) {
        vector[e.corner] += v[kSide][kSide];
    }
}

// One channel's values at the window's pixels, and the targets of the samples with alpha.
// The values are the stored codes, or what valueOfCode maps them to when it is given.
template <typename Sample>
void ReadChannelAndTargets(const WindowWords<Sample>& words, const TileFrame& frame,
                           const TileCoefficients& c, int channel, const float* valueOfCode,
                           ChannelWindow& colours, ChannelTargets& t) {
    // For 8-bit samples alpha times colour is at most 255 * 255, and a sum of 256 of them is
    // below 2^24, so every sum of these is exact in a float; 16-bit samples and mapped values
    // round, in a fixed order.
    ChannelWindow weighted;
    for (int j = 0; j < kSpan; ++j) {
        for (int i = 0; i < kSpan; ++i) {
            const PixelWord<Sample> word = words.At[j][i];
            const uint32_t colour = SampleTraits<Sample>::Channel(word, channel);
            const uint32_t alpha = SampleTraits<Sample>::Alpha(word);
            if (valueOfCode == nullptr) {
                colours[j][i] = static_cast<float>(colour);
                weighted[j][i] = static_cast<float>(uint64_t{colour} * alpha);
            } else {
                colours[j][i] = valueOfCode[colour];
                weighted[j][i] = valueOfCode[colour] * static_cast<float>(alpha);
            }
        }
    }
    const auto target = [](float sum, uint32_t alpha, int pixels) {
        return alpha == 0 ? 0.0f : static_cast<float>(pixels) * (sum / static_cast<float>(alpha));
    };
    LevelSums s;
    SumBlocks(weighted, s);
    t.Level4 = target(s.Level4, c.Level4Alpha, PixelsInBlock(frame, 16, 0, 0));
    for (int bj = 0; bj < 2; ++bj) {
        for (int bi = 0; bi < 2; ++bi) {
            t.Level3[bj][bi] =
                target(s.Level3[bj][bi], c.Level3Alpha[bj][bi], PixelsInBlock(frame, 8, bi, bj));
        }
    }
    for (int bj = 0; bj < 4; ++bj) {
        for (int bi = 0; bi < 4; ++bi) {
            t.Level2[bj][bi] =
                target(s.Level2[bj][bi], c.Level2Alpha[bj][bi], PixelsInBlock(frame, 4, bi, bj));
        }
    }
    for (int bj = 0; bj < 8; ++bj) {
        for (int bi = 0; bi < 8; ++bi) {
            t.Level1[bj][bi] =
                target(s.Level1[bj][bi], c.Level1Alpha[bj][bi], PixelsInBlock(frame, 2, bi, bj));
        }
    }
    ClampEdges(frame, weighted);
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            const float sum = (weighted[j][i] + weighted[j][i + 1]) +
                              (weighted[j + 1][i] + weighted[j + 1][i + 1]);
            t.Bilinear[j][i] = target(sum, c.BilinearAlpha[j][i], 4);
        }
    }
}

// Per bilinear footprint column or row: the texels it covers and how often.
struct FootprintSpan {
    int first;
    int second;  // -1 when the first counts twice
};

FootprintSpan SpanAt(int i, int own, bool nextInside) {
    if (i + 1 < own || nextInside) {
        return {i, i + 1};
    }
    return {i, -1};
}

// The operator's diagonal over one tile's terms: c_s m^2 for each sample's texels, mu per pair.
void AddTileDiagonal(const TileFrame& frame, const TileSampleWeights& coefficients, float mu,
                     float (&out)[kSpan][kSpan]) {
    std::memset(out, 0, sizeof(out));
    for (int j = 0; j < frame.height; ++j) {
        for (int i = 0; i < frame.width; ++i) {
            float total = coefficients.Level4;
            total += coefficients.Level3[j / 8][i / 8];
            total += coefficients.Level2[j / 4][i / 4];
            total += coefficients.Level1[j / 2][i / 2];
            out[j][i] += total;
        }
    }
    if (mu > 0.0f) {
        const int columns = frame.width + (frame.rightInside ? 1 : 0);
        const int rows = frame.height + (frame.bottomInside ? 1 : 0);
        for (int j = 0; j < frame.height; ++j) {
            for (int i = 0; i < frame.width; ++i) {
                if (i + 1 < columns) {
                    out[j][i] += mu;
                    out[j][i + 1] += mu;
                }
                if (j + 1 < rows) {
                    out[j][i] += mu;
                    out[j + 1][i] += mu;
                }
            }
        }
    }
    for (int j = 0; j < frame.height; ++j) {
        const FootprintSpan rows = SpanAt(j, frame.height, frame.bottomInside);
        for (int i = 0; i < frame.width; ++i) {
            const float c = coefficients.Bilinear[j][i];
            const FootprintSpan columns = SpanAt(i, frame.width, frame.rightInside);
            const float rowCount = rows.second < 0 ? 2.0f : 1.0f;
            const float columnCount = columns.second < 0 ? 2.0f : 1.0f;
            const float m = rowCount * columnCount;
            for (int y : {rows.first, rows.second}) {
                for (int x : {columns.first, columns.second}) {
                    if (x >= 0 && y >= 0) {
                        out[y][x] += c * (m * m);
                    }
                }
            }
        }
    }
}

// Calls visit(frame, entries) for every tile whose window may hold unknowns, tiles in rows
// from the top left.
template <typename View, typename Visit>
void ForEachVisitedTile(const View& grid, const EdgeUnknowns& unknowns, Visit visit) {
    for (int32_t ty = 0; ty < unknowns.TilesDown(); ++ty) {
        for (int32_t tx = 0; tx < unknowns.TilesAcross(); ++tx) {
            if (WindowMayHoldUnknowns(unknowns, tx, ty)) {
                const TileFrame frame = FrameOf(grid, tx, ty);
                visit(frame, FindEntries(grid, unknowns, frame));
            }
        }
    }
}

uint64_t ClampedCount(int32_t position, int32_t size) {
    // How many (footprint, texel) pairs of the bilinear samples along one axis land on a
    // position: once from the footprint on its left, once from its own, and once more from
    // its own when it is the last, whose footprint is clamped onto itself.
    uint64_t count = 1;
    if (position > 0) {
        ++count;
    }
    if (position == size - 1) {
        ++count;
    }
    return count;
}

// Total coverage of the mip blocks of side `side`, block after block in rows.
template <typename Sample>
double LevelCoverage(const ImageView<const Sample>& grid, int32_t side) {
    constexpr auto kMax = static_cast<double>(SampleTraits<Sample>::kMax);
    double total = 0;
    for (int32_t top = 0; top < grid.Height; top += side) {
        const int32_t bottom = std::min(grid.Height, top + side);
        for (int32_t left = 0; left < grid.Width; left += side) {
            const int32_t right = std::min(grid.Width, left + side);
            uint64_t alpha = 0;
            for (int32_t y = top; y < bottom; ++y) {
                const PixelWord<Sample>* row = grid.Row(y);
                for (int32_t x = left; x < right; ++x) {
                    alpha += SampleTraits<Sample>::Alpha(row[x]);
                }
            }
            const double pixels = static_cast<double>(right - left) * (bottom - top);
            total += static_cast<double>(alpha) / (kMax * pixels);
        }
    }
    return total;
}

}  // namespace

template <typename Sample>
HaloScaleWeights MeasureScaleWeights(const ImageView<const Sample>& grid, float smoothness) {
    constexpr auto kMax = static_cast<double>(SampleTraits<Sample>::kMax);
    HaloScaleWeights weights;
    weights.Smoothness = smoothness;
    uint64_t bilinearAlpha = 0;
    for (int32_t y = 0; y < grid.Height; ++y) {
        const PixelWord<Sample>* row = grid.Row(y);
        const uint64_t rowCount = ClampedCount(y, grid.Height);
        for (int32_t x = 0; x < grid.Width; ++x) {
            bilinearAlpha +=
                SampleTraits<Sample>::Alpha(row[x]) * rowCount * ClampedCount(x, grid.Width);
        }
    }
    // A bilinear sample weighs its coverage A / (max * 4) and has 4 texels: c = A / (max * 64),
    // max being the largest alpha (255 for 8-bit samples).
    weights.Bilinear = static_cast<float>(1.0 / (kMax * 64.0));
    const double bilinearCoverage = static_cast<double>(bilinearAlpha) / (kMax * 4.0);
    for (int k = 1; k <= 4; ++k) {
        const double coverage = LevelCoverage<Sample>(grid, int32_t{1} << k);
        weights.Mip[static_cast<size_t>(k)] =
            coverage > 0 ? static_cast<float>(bilinearCoverage / (kMax * coverage)) : 0.0f;
    }
    return weights;
}

template <typename Sample>
HaloNormalEquations<Sample>::HaloNormalEquations(const ImageView<const Sample>& grid,
                                                 const EdgeUnknowns& unknowns, float smoothness,
                                                 uint64_t cacheBytes)
    : grid_(grid), unknowns_(unknowns), weights_(MeasureScaleWeights<Sample>(grid, smoothness)) {
    uint64_t visited = 0;
    ForEachVisitedTile(grid_, unknowns_,
                       [&](const TileFrame&, const WindowEntries&) { ++visited; });
    if (visited > cacheBytes / sizeof(TileSampleWeights)) {
        return;
    }
    cache_.reserve(static_cast<size_t>(visited));
    WindowWords<Sample> words;
    TileCoefficients coefficients;
    ForEachVisitedTile(grid_, unknowns_, [&](const TileFrame& frame, const WindowEntries&) {
        ReadWords(grid_, frame, words);
        FindCoefficients(words, frame, weights_, coefficients);
        cache_.push_back(coefficients);
    });
}

template <typename Sample>
HaloNormalEquations<Sample>::~HaloNormalEquations() = default;

template <typename Sample>
void HaloNormalEquations<Sample>::InverseDiagonal(float* inverse) const {
    std::fill(inverse, inverse + unknowns_.Entries(), 0.0f);
    ChannelWindow out;
    WindowWords<Sample> words;
    TileCoefficients coefficients;
    ForEachVisitedTile(grid_, unknowns_, [&](const TileFrame& frame, const WindowEntries& entries) {
        ReadWords(grid_, frame, words);
        FindCoefficients(words, frame, weights_, coefficients);
        AddTileDiagonal(frame, coefficients, weights_.Smoothness, out);
        ScatterChannel(entries, frame, out, inverse);
    });
    for (int32_t ty = 0; ty < unknowns_.TilesDown(); ++ty) {
        for (int32_t tx = 0; tx < unknowns_.TilesAcross(); ++tx) {
            const UnknownTile& tile = unknowns_.Tile(tx, ty);
            if (tile.Empty()) {
                continue;
            }
            const TileFrame frame = FrameOf(grid_, tx, ty);
            float* at = inverse + tile.First;
            for (int j = 0; j < frame.height; ++j) {
                const uint32_t bits = tile.RowBits(j);
                for (int i = 0; i < frame.width; ++i, ++at) {
                    *at = (bits >> i & 1) ? 1.0f / *at : 0.0f;
                }
            }
        }
    }
}

template <typename Sample>
void HaloNormalEquations<Sample>::Residual(int firstChannel, int channels, float* residual,
                                           const float* valueOfCode) const {
    const uint64_t entries = unknowns_.Entries();
    std::fill(residual, residual + entries * static_cast<uint64_t>(channels), 0.0f);
    ChannelWindow colours;
    ChannelWindow out;
    ChannelTargets targets;
    WindowWords<Sample> words;
    TileCoefficients coefficients;
    ForEachVisitedTile(grid_, unknowns_, [&](const TileFrame& frame, const WindowEntries& e) {
        ReadWords(grid_, frame, words);
        FindCoefficients(words, frame, weights_, coefficients);
        for (int c = 0; c < channels; ++c) {
            ReadChannelAndTargets(words, frame, coefficients, firstChannel + c, valueOfCode,
                                  colours, targets);
            AccumulateChannel<true>(frame, coefficients, weights_.Smoothness, colours, &targets,
                                    out);
            ScatterChannel(e, frame, out, residual + static_cast<uint64_t>(c) * entries);
        }
    });
    for (uint64_t k = 0; k < entries * static_cast<uint64_t>(channels); ++k) {
        residual[k] = -residual[k];
    }
}

template <typename Sample>
void HaloNormalEquations<Sample>::Apply(int channels, const float* values, float* product) const {
    const uint64_t entries = unknowns_.Entries();
    std::fill(product, product + entries * static_cast<uint64_t>(channels), 0.0f);
    ChannelWindow window;
    ChannelWindow out;
    WindowWords<Sample> words;
    TileCoefficients coefficients;
    size_t visited = 0;
    ForEachVisitedTile(grid_, unknowns_, [&](const TileFrame& frame, const WindowEntries& e) {
        const TileSampleWeights* weights = nullptr;
        if (cache_.empty()) {
            ReadWords(grid_, frame, words);
            FindCoefficients(words, frame, weights_, coefficients);
            weights = &coefficients;
        } else {
            weights = &cache_[visited++];
        }
        for (int c = 0; c < channels; ++c) {
            const uint64_t offset = static_cast<uint64_t>(c) * entries;
            GatherChannel(e, frame, values + offset, window);
            AccumulateChannel<false>(frame, *weights, weights_.Smoothness, window, nullptr, out);
            ScatterChannel(e, frame, out, product + offset);
        }
    });
}

template HaloScaleWeights MeasureScaleWeights(const ImageView<const uint8_t>&, float);
template HaloScaleWeights MeasureScaleWeights(const ImageView<const uint16_t>&, float);
template class HaloNormalEquations<uint8_t>;
template class HaloNormalEquations<uint16_t>;
