// PNG files made by hand for the chunk tests: a small picture with an alpha edge in four
// layouts, each carrying every kind of ancillary chunk in every place it may stand, and what
// libpng reads back from a file: every ancillary chunk with its bytes and place, and the values
// of the chunks whose meaning depends on the layout.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace clitest {

using testsupport::Bytes;

// What a carried chunk should become in the new file.
enum class ChunkFate {
    Kept,         // byte for byte, in its group
    Dropped,      // absent, and named in the report
    Background,   // bKGD: the same colour, or dropped when the new palette lacks it
    SigBits,      // sBIT: the same bits, none above the new depth
    GreyProfile,  // iCCP of a grey profile: kept on grey files only
    RgbProfile,   // iCCP of an RGB profile: kept on colour files only
};

// The group a chunk stands in, as libpng names it (png_unknown_chunk::location).
enum class Group : uint8_t {
    BeforePalette = 0x01,   // PNG_HAVE_IHDR
    AfterPalette = 0x02,    // PNG_HAVE_PLTE
    AfterImageData = 0x08,  // PNG_AFTER_IDAT
};

struct HandChunk {
    std::string type;
    Bytes data;
    Group place = Group::BeforePalette;
    ChunkFate fate = ChunkFate::Kept;
};

struct ChunkedSource {
    std::string name;
    int colorType = 6;
    int bitDepth = 8;
    std::vector<HandChunk> chunks;
    // The source's background and significant bits in its own terms, for the checks.
    uint16_t background[3] = {0, 0, 0};  // red, green, blue at the source depth
    uint8_t sigBits[4] = {0, 0, 0, 0};   // red, green, blue, alpha (0: none)
    Bytes file;
};

// The four sources: 8-bit RGBA of few colours, 8-bit grey with alpha, a palette with tRNS and
// 16-bit RGBA. Clean ones have no fully transparent pixel, so the fix changes none, and the
// 16-bit one has low bytes unlike its high bytes.
std::vector<ChunkedSource> ChunkedSources(bool clean = false);

// One chunk as libpng reads it when told to keep every ancillary chunk as it stands.
struct ReadChunk {
    std::string type;
    Bytes data;
    Group place = Group::BeforePalette;
};

// A file as libpng reads it: the header, the palette, the chunks (in file order), the values
// of bKGD and sBIT, and every warning libpng gave while decoding the whole image at full depth.
struct ReadBack {
    int colorType = -1;
    int bitDepth = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<ReadChunk> chunks;
    bool hasBackground = false;
    png_color_16 background{};
    bool hasSigBits = false;
    png_color_8 sigBits{};
    Bytes paletteAlpha;       // tRNS of a palette
    std::vector<Bytes> rows;  // the samples as stored, at full depth
    std::vector<std::string> warnings;
};
// False, with libpng's message in error, when libpng refuses the file.
bool ReadBackWithLibpng(const Bytes& file, ReadBack& out, std::string& error);

}  // namespace clitest
