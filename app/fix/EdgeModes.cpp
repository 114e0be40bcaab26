/*
 * Adapts the edge filters to one signature, so that a mode can be chosen at run time through
 * function pointers. Each adapter takes from the options only what its filter needs, and is
 * instantiated for 8-bit and 16-bit samples. The lookups hand out rows of one constant table,
 * through which callers run the fix or ask for its memory.
 */
#include "app/fix/EdgeModes.h"

#include <iterator>

#include "app/fix/FixOptions.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"

namespace {

template <typename Sample>
void FixRing(const ImageView<Sample>& image, const FixOptions& options) {
    const FilterSettings& filter = options.Filter;
    // With FillAuto the colour is withheld as -1, because RunFilter in EdgeFix.cpp fills the
    // unseen pixels afterwards.
    FilterAlphaEdges(image, filter.Threshold, filter.Average,
                     options.FillAuto ? -1 : filter.FillColor);
}

// The mip and best modes fill every transparent pixel themselves, so they have no use for a
// fill colour.
template <typename Sample>
void FixMip(const ImageView<Sample>& image, const FixOptions& options) {
    FilterAlphaEdgesMip(image, options.Filter.Threshold);
}

template <typename Sample>
void FixBest(const ImageView<Sample>& image, const FixOptions& options) {
    FilterAlphaEdgesBest(image, options.Filter.Threshold,
                         options.Linear ? FillLight::Linear : FillLight::Stored);
}

// Rows are initialised by position: the two adjacent bools are ReadsFillColor, then ReadsLight,
// and swapping them would still compile. Ring must stay first, as the fallback of EdgeModeOf.
constexpr EdgeModeEntry kEdgeModes[] = {
    {EdgeMode::Ring, "ring", "ring", FixRing<uint8_t>, FixRing<uint16_t>, FilterAlphaEdgesMemory,
     SeenScales::FullSize, true, false,
     "--edges ring is the window's fix: transparent pixels beside visible ones take their "
     "average."},
    {EdgeMode::Mip, "mip", "mip", FixMip<uint8_t>, FixMip<uint16_t>, FilterAlphaEdgesMipMemory,
     SeenScales::MipLevels, false, false,
     "--edges mip also gives every other transparent pixel the colour its visible surroundings "
     "average to at the scale it is seen, so edges stay clean in mipmaps and when drawn "
     "smaller."},
    {EdgeMode::Best, "best", "best", FixBest<uint8_t>, FixBest<uint16_t>,
     FilterAlphaEdgesBestMemory, SeenScales::MipLevels, false, true,
     "--edges best starts from mip's colours and moves those that filtering mixes with visible "
     "pixels to where the halo is least at full size and in mip levels 1 to 4 together (slower; "
     "files about mip's size)."},
};

}  // namespace

const EdgeModeEntry& EdgeModeOf(EdgeMode mode) {
    for (const EdgeModeEntry& entry : kEdgeModes) {
        if (entry.Mode == mode) {
            return entry;
        }
    }
    // Reached only by a value without a row; the reference returned is valid even then.
    return kEdgeModes[0];
}

const EdgeModeEntry* FindEdgeMode(const std::string& keyword) {
    for (const EdgeModeEntry& entry : kEdgeModes) {
        // Compares characters, not pointers, and case counts: "Mip" finds no row.
        if (keyword == entry.Keyword) {
            return &entry;
        }
    }
    return nullptr;
}

std::span<const EdgeModeEntry> EdgeModeTable() {
    return kEdgeModes;
}
