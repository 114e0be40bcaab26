// How the per-file fix treats one file. The window fills it from its controls for every file;
// the command line from its options, once for the whole run.
#pragma once

#include <cstdint>

#include "app/fix/EdgeModes.h"
#include "app/fix/FilterSettings.h"
#include "app/fix/ImageCodecOptions.h"

class MemoryGate;

struct FixOptions {
    FilterSettings Filter;
    EdgeMode Edges = EdgeMode::Ring;
    // After the edge mode, the transparent pixels no scale it serves can see take the colours
    // that cost the fewest bytes (filter/FillUnseen.h); Filter.FillColor is then not used.
    bool FillAuto = false;
    // With Best: solve the fill in linear light, for pictures a GPU decodes as sRGB textures
    // before filtering. The other modes do not read it.
    bool Linear = false;
    // How files are read and written: zlib's stream unless engines are given (they are not
    // owned, and one engine serves every thread that fixes files with these options).
    ImageCodecOptions Codec;
    // PNG files are written at the loaded image object's level instead of Codec's.
    bool LevelKeep = false;
    // Rewrite a file even when the fix changes none of its pixels. The window always does.
    bool Force = true;
    // With Force off: also rewrite a file whose pixels the fix leaves unchanged when, and only
    // when, the new encoding is smaller than the file (an optimise-only run).
    bool Recompress = false;
    // Count the pixels the fix changes. Needed to tell a clean file (Force off) and for
    // reports; costs a copy of the picture, so the window leaves it off.
    bool CountChanges = false;
    // Decide and measure everything, write nothing.
    bool DryRun = false;
    // A file whose extension names no format is taken by its first bytes when they are a
    // format's signature. The window goes by the extension alone.
    bool FormatBySignature = false;
    // Where set, each file waits here until its estimated memory fits (MemoryGate.h). Not
    // owned; one gate serves every thread that fixes files with these options.
    MemoryGate* Memory = nullptr;
};
