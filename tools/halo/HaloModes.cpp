#include "tools/halo/HaloModes.h"

#include "app/fix/FixOptions.h"
#include "core/ImageView.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"
#include "tools/halo/FullBleed.h"
#include "tools/halo/LeastSquaresFloor.h"

namespace {

constexpr int32_t kBlack = 0x000000;

void LinearFloor(TBitmap& image) {
    LeastSquaresFloor(image, true);
}

void Floor(TBitmap& image) {
    LeastSquaresFloor(image);
}

// The tool's own modes, each after the product mode of the keyword it names: the ring with the
// window's default fill colour, and the references that the product's modes are measured
// against (not part of the product).
struct Variant {
    const char* After;
    HaloMode Mode;
};

std::vector<Variant> Variants() {
    return {{"ring", {"ring-fill", "ring + fill", EdgeMode::Ring, kBlack, false, nullptr}},
            {"ring", {"bleed", "full bleed", std::nullopt, -1, false, FullBleed}},
            {"best", {"floor", "floor", std::nullopt, -1, false, Floor}},
            {"best", {"best-linear", "best linear", EdgeMode::Best, -1, true, nullptr}},
            {"best", {"floor-linear", "floor linear", std::nullopt, -1, false, LinearFloor}}};
}

std::vector<HaloMode> ListModes() {
    const std::vector<Variant> variants = Variants();
    std::vector<HaloMode> modes = {{"stored", "as stored", std::nullopt, -1, false, nullptr}};
    for (const EdgeModeEntry& entry : EdgeModeTable()) {
        modes.push_back({entry.Keyword, entry.Name, entry.Mode, -1, false, nullptr});
        for (const Variant& variant : variants) {
            if (variant.After == std::string(entry.Keyword)) {
                modes.push_back(variant.Mode);
            }
        }
    }
    return modes;
}

// What qx-alpha's options are for the mode: the window's defaults (no threshold, average) with
// the mode's fill colour and light.
FixOptions ProductOptions(const HaloMode& mode) {
    FixOptions options;
    options.Edges = *mode.Product;
    options.Filter.FillColor = mode.FillColor;
    options.Linear = mode.Linear;
    return options;
}

const std::optional<LeastSquaresSettings>& SettingsFor(const HaloMode& mode,
                                                       const SolveSettings& solve) {
    return mode.Linear ? solve.Linear : solve.Stored;
}

// The best mode's fill with other settings: its start, the mip fill, then the solve.
void SolveWith(LeastSquaresSettings settings, bool linear, TBitmap& image) {
    settings.Linear = settings.Linear || linear;
    FilterAlphaEdgesMip(image, 0);
    SolveEdgeLeastSquares(image, settings);
}

}  // namespace

const std::vector<HaloMode>& HaloModes() {
    static const std::vector<HaloMode> modes = ListModes();
    return modes;
}

const HaloMode* FindHaloMode(const std::string& keyword) {
    for (const HaloMode& mode : HaloModes()) {
        if (mode.Keyword == keyword) {
            return &mode;
        }
    }
    return nullptr;
}

void ApplyHaloMode(const HaloMode& mode, TBitmap& image, const SolveSettings& solve) {
    if (!mode.Product) {
        if (mode.Reference != nullptr) {
            mode.Reference(image);
        }
        return;
    }
    const EdgeModeEntry& entry = EdgeModeOf(*mode.Product);
    // The modes that read the light are those that solve for the least halo.
    if (entry.ReadsLight && SettingsFor(mode, solve)) {
        SolveWith(*SettingsFor(mode, solve), mode.Linear, image);
        return;
    }
    if (image.PixelFormat() == TPixelFormat::pf32bit && image.Width() > 0 && image.Height() > 0) {
        entry.Fix(ViewOfBitmap(image), ProductOptions(mode));
    }
}
