#include "app/fix/PaletteLimit.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/ImageView.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

namespace {

constexpr size_t kMostEntries = 256;
// Lloyd's iterations stop earlier once no colour changes cluster; on sprites that is within a
// few dozen.
constexpr int kMostRounds = 100;
constexpr int kMostFixRounds = 4;

constexpr uint32_t RgbOf(uint32_t word) {
    return word & 0x00FFFFFFu;
}

uint64_t DistanceOf(uint32_t a, uint32_t b) {
    const auto part = [&](int shift) {
        const int64_t d = static_cast<int64_t>(a >> shift & 0xFF) - (b >> shift & 0xFF);
        return static_cast<uint64_t>(d * d);
    };
    return part(0) + part(8) + part(16);
}

// A pixel the fix changed; the others keep their index.
bool IsChanged(const SourcePalette& palette, const uint32_t* row, size_t rowStart, int32_t x) {
    return row[x] != palette.Entries[palette.Indexes[rowStart + static_cast<size_t>(x)]];
}

// One more than the alpha of the eight neighbours: a transparent pixel beside opaque ones is
// what bilinear filtering mixes in most, and one far from them still counts in mip levels.
uint64_t WeightOf(const ImageView<uint8_t>& grid, int32_t x, int32_t y) {
    uint64_t weight = 1;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            weight += AlphaOf(PixelAt(grid, x + dx, y + dy));
        }
    }
    return weight;
}

// The colours the fix wants, each once with the weight of its pixels, in the order they first
// appear; and how far the source's own hidden colours are from them.
struct WantedColours {
    std::vector<uint32_t> Colours;
    std::vector<uint64_t> Weights;
    std::array<bool, kMostEntries> Kept{};        // entries a pixel the fix left as it was uses
    std::array<bool, kMostEntries> UsedBefore{};  // entries a changed pixel had
    uint64_t SourceCost = 0;
    bool SourceHidden = true;  // every changed pixel's source entry has alpha 0
};

// A changed pixel that the fix left visible is not the fix's doing; it keeps its entry, so
// nothing visible can change here.
WantedColours GatherWantedColours(const ImageView<uint8_t>& grid, SourcePalette& palette) {
    WantedColours wanted;
    std::unordered_map<uint32_t, size_t> numbers;
    const auto width = static_cast<size_t>(grid.Width);
    for (int32_t y = 0; y < grid.Height; ++y) {
        uint32_t* row = grid.Row(y);
        const size_t start = static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < grid.Width; ++x) {
            const uint8_t index = palette.Indexes[start + static_cast<size_t>(x)];
            const uint32_t source = palette.Entries[index];
            if (row[x] == source || AlphaOf(row[x]) != 0) {
                row[x] = source;
                wanted.Kept[index] = true;
                continue;
            }
            const uint64_t weight = WeightOf(grid, x, y);
            const auto [at, added] = numbers.try_emplace(RgbOf(row[x]), wanted.Colours.size());
            if (added) {
                wanted.Colours.push_back(RgbOf(row[x]));
                wanted.Weights.push_back(0);
            }
            wanted.Weights[at->second] += weight;
            wanted.UsedBefore[index] = true;
            wanted.SourceHidden = wanted.SourceHidden && AlphaOf(source) == 0;
            wanted.SourceCost += weight * DistanceOf(row[x], source);
        }
    }
    return wanted;
}

// The entries the wanted colours go on: those kept with alpha 0 stay as they are; Free are
// indexes whose colour may be chosen.
struct Centres {
    std::vector<uint8_t> Fixed;  // kept entries with alpha 0
    std::vector<uint32_t> FixedRgb;
    std::vector<uint8_t> Free;     // indexes no kept pixel uses, ascending
    std::vector<uint32_t> Chosen;  // colours for Free[0..], at most Free.size()
};

Centres FindCentres(const SourcePalette& palette, const WantedColours& wanted) {
    Centres centres;
    for (size_t i = 0; i < kMostEntries; ++i) {
        const bool exists = i < palette.Entries.size();
        if (exists && wanted.Kept[i]) {
            if (AlphaOf(palette.Entries[i]) == 0) {
                centres.Fixed.push_back(static_cast<uint8_t>(i));
                centres.FixedRgb.push_back(RgbOf(palette.Entries[i]));
            }
        } else {
            centres.Free.push_back(static_cast<uint8_t>(i));
        }
    }
    return centres;
}

// The wanted colours that no kept entry with alpha 0 holds already.
std::vector<uint32_t> NewColours(const WantedColours& wanted, const Centres& centres) {
    std::vector<uint32_t> fresh;
    for (uint32_t colour : wanted.Colours) {
        if (std::find(centres.FixedRgb.begin(), centres.FixedRgb.end(), colour) ==
            centres.FixedRgb.end()) {
            fresh.push_back(colour);
        }
    }
    return fresh;
}

// Weighted k-means over the distinct wanted colours, the kept entries with alpha 0 taking part
// as centres that do not move.
class ColourClusters {
public:
    // Starts from the given colours, then as Seed says, up to count moving centres.
    ColourClusters(const WantedColours& wanted, const std::vector<uint32_t>& fixed, size_t count,
                   const std::vector<uint32_t>& start)
        : wanted_(wanted),
          fixed_(fixed),
          moving_(start.begin(),
                  start.begin() + static_cast<ptrdiff_t>(std::min(count, start.size()))),
          nearest_(wanted.Colours.size(), 0) {
        Seed(count);
        for (int round = 0; round < kMostRounds; ++round) {
            if (!Assign() && round > 0) {
                break;
            }
            MoveCentres();
        }
    }

    const std::vector<uint32_t>& Moving() const { return moving_; }

private:
    // Farthest-first: each new centre is the colour that weighs most times its distance from
    // the centres so far, the heaviest colour first when nothing is fixed. The same colours
    // always give the same seeds.
    void Seed(size_t count) {
        const std::vector<uint32_t>& colours = wanted_.Colours;
        std::vector<uint64_t> gap(colours.size(), UINT64_MAX);
        for (size_t i = 0; i < colours.size(); ++i) {
            for (uint32_t centre : fixed_) {
                gap[i] = std::min(gap[i], DistanceOf(colours[i], centre));
            }
            for (uint32_t centre : moving_) {
                gap[i] = std::min(gap[i], DistanceOf(colours[i], centre));
            }
        }
        while (moving_.size() < count) {
            size_t best = 0;
            uint64_t bestScore = 0;
            for (size_t i = 0; i < colours.size(); ++i) {
                const uint64_t score =
                    gap[i] == UINT64_MAX ? wanted_.Weights[i] : wanted_.Weights[i] * gap[i];
                if (score > bestScore) {
                    best = i;
                    bestScore = score;
                }
            }
            if (bestScore == 0) {
                return;  // every colour sits on a centre already
            }
            moving_.push_back(colours[best]);
            for (size_t i = 0; i < colours.size(); ++i) {
                gap[i] = std::min(gap[i], DistanceOf(colours[i], colours[best]));
            }
        }
    }

    // Numbers the centres fixed first, then moving; true when any colour changed centre.
    bool Assign() {
        bool changed = false;
        for (size_t i = 0; i < wanted_.Colours.size(); ++i) {
            const size_t centre = NearestCentre(wanted_.Colours[i]);
            changed = changed || centre != nearest_[i];
            nearest_[i] = centre;
        }
        return changed;
    }

    size_t NearestCentre(uint32_t colour) const {
        size_t best = 0;
        uint64_t bestDistance = UINT64_MAX;
        for (size_t c = 0; c < fixed_.size() + moving_.size(); ++c) {
            const uint32_t centre = c < fixed_.size() ? fixed_[c] : moving_[c - fixed_.size()];
            const uint64_t distance = DistanceOf(colour, centre);
            if (distance < bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
        return best;
    }

    // Weights stay below 2^11 per pixel and pixels below 2^32, so sums of weight x 255 fit.
    void MoveCentres() {
        std::vector<std::array<uint64_t, 4>> sums(moving_.size(), {0, 0, 0, 0});
        for (size_t i = 0; i < wanted_.Colours.size(); ++i) {
            if (nearest_[i] < fixed_.size()) {
                continue;
            }
            std::array<uint64_t, 4>& sum = sums[nearest_[i] - fixed_.size()];
            const uint64_t weight = wanted_.Weights[i];
            const uint32_t colour = wanted_.Colours[i];
            sum[0] += weight * (colour & 0xFF);
            sum[1] += weight * (colour >> 8 & 0xFF);
            sum[2] += weight * (colour >> 16 & 0xFF);
            sum[3] += weight;
        }
        for (size_t c = 0; c < moving_.size(); ++c) {
            const std::array<uint64_t, 4>& sum = sums[c];
            if (sum[3] == 0) {
                continue;
            }
            const auto mean = [&](int i) {
                return static_cast<uint32_t>((sum[i] + sum[3] / 2) / sum[3]);
            };
            moving_[c] = mean(0) | mean(1) << 8 | mean(2) << 16;
        }
    }

    const WantedColours& wanted_;
    const std::vector<uint32_t>& fixed_;
    std::vector<uint32_t> moving_;
    std::vector<size_t> nearest_;
};

// For each wanted colour, the index of its entry; and what the choice costs in all.
struct Placement {
    std::unordered_map<uint32_t, uint8_t> IndexOf;
    uint64_t Cost = 0;
};

Placement PlaceColours(const WantedColours& wanted, const Centres& centres) {
    Placement placement;
    for (size_t i = 0; i < wanted.Colours.size(); ++i) {
        const uint32_t colour = wanted.Colours[i];
        uint64_t best = UINT64_MAX;
        uint8_t index = 0;
        const auto consider = [&](uint32_t centre, uint8_t at) {
            const uint64_t distance = DistanceOf(colour, centre);
            if (distance < best || (distance == best && at < index)) {
                best = distance;
                index = at;
            }
        };
        for (size_t c = 0; c < centres.Fixed.size(); ++c) {
            consider(centres.FixedRgb[c], centres.Fixed[c]);
        }
        for (size_t c = 0; c < centres.Chosen.size(); ++c) {
            consider(centres.Chosen[c], centres.Free[c]);
        }
        placement.IndexOf.emplace(colour, index);
        placement.Cost += wanted.Weights[i] * best;
    }
    return placement;
}

// The colours the changed pixels had, where they had alpha 0 and are free to move: the
// clusters started from them stay where they are on a file this fix made, unless better ones
// are near.
std::vector<uint32_t> SourceColours(const SourcePalette& palette, const WantedColours& wanted,
                                    const Centres& centres) {
    std::vector<uint32_t> colours;
    for (uint8_t index : centres.Free) {
        if (index < palette.Entries.size() && wanted.UsedBefore[index] &&
            AlphaOf(palette.Entries[index]) == 0) {
            colours.push_back(RgbOf(palette.Entries[index]));
        }
    }
    return colours;
}

// The better of two starts for the clusters: from the source's own colours, and farthest-first
// from nothing.
Placement ClusterColours(const SourcePalette& palette, const WantedColours& wanted,
                         Centres& centres) {
    const size_t count = centres.Free.size();
    centres.Chosen =
        ColourClusters(wanted, centres.FixedRgb, count, SourceColours(palette, wanted, centres))
            .Moving();
    Placement warm = PlaceColours(wanted, centres);
    std::vector<uint32_t> warmChosen = std::move(centres.Chosen);
    centres.Chosen = ColourClusters(wanted, centres.FixedRgb, count, {}).Moving();
    Placement fresh = PlaceColours(wanted, centres);
    if (fresh.Cost < warm.Cost) {
        return fresh;
    }
    centres.Chosen = std::move(warmChosen);
    return warm;
}

// The chosen colours on their free entries, with alpha 0; the palette grows only as far as
// the entries that are used.
void WriteChosenEntries(const Centres& centres, const Placement& placement,
                        SourcePalette& palette) {
    std::array<bool, kMostEntries> used{};
    for (const auto& [colour, index] : placement.IndexOf) {
        used[index] = true;
    }
    for (size_t c = 0; c < centres.Chosen.size(); ++c) {
        const uint8_t index = centres.Free[c];
        if (!used[index]) {
            continue;
        }
        if (index >= palette.Entries.size()) {
            palette.Entries.resize(size_t{index} + 1, 0xFF000000u);
        }
        palette.Entries[index] = centres.Chosen[c];
    }
}

// Every changed pixel to its entry's word, or back to its source word (placement null).
void ApplyPlacement(const ImageView<uint8_t>& grid, const Placement* placement,
                    SourcePalette& palette) {
    const auto width = static_cast<size_t>(grid.Width);
    for (int32_t y = 0; y < grid.Height; ++y) {
        uint32_t* row = grid.Row(y);
        const size_t start = static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < grid.Width; ++x) {
            if (!IsChanged(palette, row, start, x)) {
                continue;
            }
            uint8_t& index = palette.Indexes[start + static_cast<size_t>(x)];
            if (placement) {
                index = placement->IndexOf.at(RgbOf(row[x]));
            }
            row[x] = palette.Entries[index];
        }
    }
}

}  // namespace

bool LimitToPalette(TBitmap& image, SourcePalette& palette) {
    const ImageView<uint8_t> grid = ViewOfBitmap(image);
    const WantedColours wanted = GatherWantedColours(grid, palette);
    if (wanted.Colours.empty()) {
        return false;
    }
    Centres centres = FindCentres(palette, wanted);
    if (centres.Fixed.empty() && centres.Free.empty()) {
        ApplyPlacement(grid, nullptr, palette);
        return false;
    }
    std::vector<uint32_t> fresh = NewColours(wanted, centres);
    Placement placement;
    if (fresh.size() <= centres.Free.size()) {
        centres.Chosen = std::move(fresh);
        placement = PlaceColours(wanted, centres);
    } else {
        placement = ClusterColours(palette, wanted, centres);
    }
    if (wanted.SourceHidden && wanted.SourceCost <= placement.Cost) {
        ApplyPlacement(grid, nullptr, palette);
        return false;
    }
    WriteChosenEntries(centres, placement, palette);
    ApplyPlacement(grid, &placement, palette);
    return true;
}

void FixWithinPalette(TBitmap& image, SourcePalette& palette,
                      const std::function<void(TBitmap&)>& fix) {
    fix(image);
    for (int round = 1; LimitToPalette(image, palette) && round < kMostFixRounds; ++round) {
        fix(image);
    }
}
