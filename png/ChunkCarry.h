// Carries a source file's ancillary chunks into a new PNG file written for the same picture:
// each chunk that is still true of the new file goes into its group among the new file's
// critical chunks, byte for byte; bKGD and sBIT are translated to the new colour type, depth
// and palette; what cannot be carried is named. Pure: it reads its arguments and returns the
// new file, so any thread may call it.
//
// What stays true: the colour space (iCCP while its profile's colour space matches the new
// colour type, sRGB, gAMA, cHRM, cICP, mDCV, cLLI), pHYs, text, eXIf, tIME, sPLT (a suggested
// palette of its own depth, about visible colours, which the fix leaves alone) and unknown
// chunks marked safe to copy. hIST counts pixels per palette entry, so it stays only when the
// pixels and the layout are the same. Unknown chunks not marked safe to copy depend on image
// data the rewrite changed, so they never stay (PNG standard, section 14.2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png/LayoutChunks.h"
#include "png/SourceChunks.h"

enum class ChunkStrip : uint8_t {
    None,  // keep whatever stays true
    Safe,  // keep only what changes how the image shows: the colour space and pHYs
    All,   // keep nothing
};

struct ChunkCarryResult {
    std::vector<uint8_t> File;
    // Types of the source's ancillary chunks not in the new file, each once: in file order,
    // those whose CRC did not match last.
    std::vector<std::string> Dropped;
};

// written is a complete PNG file (IHDR first, IEND last); its own chunks keep their order.
// samePixels says the new file holds exactly the source's samples in the source's layout.
ChunkCarryResult CarryChunks(const std::vector<uint8_t>& written, const SourceChunks& source,
                             ChunkStrip strip, bool samePixels);

// Whether the colour types a writer may choose are narrowed by a chunk it should keep: an RGB
// profile asks for colour, a grey one for grey.
ProfileSpace KeptProfileSpace(const SourceChunks& source, ChunkStrip strip);
