// The modes the halo tool compares, each applied to a 32-bit image in place: every edge mode of
// the product (app/fix/EdgeModes.h), run as qx-alpha runs it without a threshold, and beside
// them the image as stored and the tool's own variants and references, each listed after the
// product mode it is compared with. A new edge mode of the product is measured by its row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/fix/EdgeModes.h"
#include "filter/EdgeLeastSquares.h"

class TBitmap;

struct HaloMode {
    std::string Keyword;  // for --only
    std::string Name;     // for the reports
    // The product's mode this one runs, with the fill colour and light below; none for the
    // image as stored and for the tool's references.
    std::optional<EdgeMode> Product;
    int32_t FillColor = -1;  // -1: none
    bool Linear = false;
    // Without a product mode: the tool's own fill, or null to leave the image as stored.
    void (*Reference)(TBitmap& image) = nullptr;
};

// Other settings than the product's for the least-squares solve of the modes that run it (best),
// on the codes and in linear light, for measuring them; unset, the product's own fix runs.
struct SolveSettings {
    std::optional<LeastSquaresSettings> Stored;
    std::optional<LeastSquaresSettings> Linear;
};

// Every mode, in the order of the reports' columns.
const std::vector<HaloMode>& HaloModes();
// The mode of a keyword, compared exactly; null for none.
const HaloMode* FindHaloMode(const std::string& keyword);

void ApplyHaloMode(const HaloMode& mode, TBitmap& image, const SolveSettings& solve = {});
