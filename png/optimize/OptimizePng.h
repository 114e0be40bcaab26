// The optimising PNG encoder: the smallest PNG file that the chosen effort finds for an image
// of 8-bit or 16-bit samples and that decodes to exactly the same red, green, blue and alpha
// in every pixel, the
// colours hidden under alpha 0 included. It tries lossless colour-type and bit-depth
// reductions, whole-image row filter strategies and deflate settings, and keeps the smallest
// result. The file holds IHDR, PLTE and tRNS when the colours were reduced to a palette (or a
// palette was given), IDAT and IEND, nothing else; it is never interlaced.
//
// The result depends on the pixels and the settings alone: the same bytes on every run, on
// every machine and whatever else runs in other threads. Any number of threads may call
// OptimizePng at once (each keeps its own compressors); the view is only read.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ImageView.h"
#include "png/optimize/OptimizeError.h"

inline constexpr int kLowestOptimizeEffort = 1;
inline constexpr int kHighestOptimizeEffort = 4;
inline constexpr int kDefaultOptimizeEffort = 2;

// The colour types a file may take: an ICC profile kept beside the image fits only colour
// (palette, RGB, RGBA) or only grey.
enum class OptimizeColourTypes : uint8_t { Any, ColourOnly, GreyOnly };

// A palette the caller wants the file to keep: the PLTE chunk holds Entries in this order
// (1-256 pixel words), the tRNS chunk their alpha up to the last below 255, and each pixel
// the index Indexes gives it (rows from the top, the image's width per row), so that indexes
// other chunks name stay true. The word of every pixel must be its entry's word; the optimiser
// throws EPngOptimizeError for one that is not, and so never writes other pixels. Neither is
// owned; both are only read, during the call.
struct GivenPalette {
    const std::vector<uint32_t>* Entries = nullptr;
    const uint8_t* Indexes = nullptr;
};

struct OptimizeSettings {
    // 1 is quickest; each step tries more and is slower (png/optimize/EffortPlans.cpp says
    // what). 4 also runs the thorough deflate search (ThoroughDeflate.h) on the best candidate
    // of small images, where it is affordable.
    int Effort = kDefaultOptimizeEffort;
    // Writes RGBA whatever the colours, for consumers that take nothing else; the filters and
    // the deflate search still run. 8-bit RGBA, or for 16-bit samples whose low bytes carry
    // anything, 16-bit RGBA.
    bool KeepRgba = false;
    OptimizeColourTypes ColourTypes = OptimizeColourTypes::Any;
    // Without KeepRgba: writes a palette file of exactly these entries, each at its index, in
    // place of choosing the colour type (ColourTypes then means nothing: a palette file's colour
    // profile can only be a colour one); see GivenPalette.
    const GivenPalette* Palette = nullptr;
    // 16-bit samples stay 16-bit even when every low byte equals its high byte.
    bool KeepDepth = false;
};

// The bytes of a complete PNG file, owned by the caller. Throws EPngOptimizeError as above and
// std::bad_alloc when memory runs out; it needs a few times the image's size at most.
std::vector<uint8_t> OptimizePng(const ImageView<const uint8_t>& image,
                                 const OptimizeSettings& settings);
// The same for 16-bit samples: the file holds every sample at full precision. Where every
// sample's low byte equals its high byte, 8 bits hold them exactly and the image is optimised
// as the 8-bit image of its high bytes (unless KeepDepth); otherwise it is written at 16 bits,
// as grey where red = green = blue and without alpha where every pixel is opaque.
std::vector<uint8_t> OptimizePng(const ImageView<const uint16_t>& image,
                                 const OptimizeSettings& settings);
