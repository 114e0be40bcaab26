// How the per-file fix treats one file. The window fills it from its controls for every file;
// the command line from its options, once for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "app/FilterSettings.h"

class TDeflateEngine;
class TInflateEngine;

// How fully transparent pixels get their colour: Ring is the window's fix (the average of the
// visible neighbours, the fill colour further out); Mip fills every transparent pixel from an
// alpha-weighted pyramid, so edges stay clean when the picture is drawn smaller too.
enum class EdgeMode { Ring, Mip };

struct FixOptions {
    FilterSettings Filter;
    EdgeMode Edges = EdgeMode::Ring;
    // zlib level 0-9 for rewritten PNG files; with LevelKeep the loaded image object's level.
    int32_t Level = 4;
    bool LevelKeep = false;
    // Rewrite a file even when the fix changes none of its pixels. The window always does.
    bool Force = true;
    // Count the pixels the fix changes. Needed to tell a clean file (Force off) and for
    // reports; costs a copy of the picture, so the window leaves it off.
    bool CountChanges = false;
    // Decide and measure everything, write nothing.
    bool DryRun = false;
    // Where the result goes; empty for the file itself. Missing folders are created.
    std::string OutputPath;
    // Leave the folder flush after a rename to the caller (see SafeWriteOptions).
    bool DeferFolderFlush = false;
    // Compresses rewritten PNG files in place of zlib's stream; null for zlib's exact bytes.
    TDeflateEngine* Deflate = nullptr;
    // Reads PNG image data in one piece in place of zlib's stream; the pixels are the same.
    TInflateEngine* Inflate = nullptr;
};
