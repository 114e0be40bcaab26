// The edge modes, as one table: each row gives the keyword that names the mode, its name for a
// person, the fix that gives the fully transparent pixels their colours, the memory that fix
// takes, the scales whose edges it keeps clean and its line of help. The per-file fix, the
// command line (its parsing, --help and the names its errors list) and the halo tool all look
// modes up here, so another mode is one more row and one more value of EdgeMode. The table is
// constant: any thread may use it at any time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/ImageView.h"
#include "filter/FillUnseen.h"

struct FixOptions;

// How fully transparent pixels get their colour, each value with its row in the table: Ring is
// the window's fix (the average of the visible neighbours, the fill colour further out); Mip
// fills every transparent pixel from an alpha-weighted pyramid, so edges stay clean when the
// picture is drawn smaller too; Best starts from Mip's colours and moves those that bilinear
// filtering or a mip level mixes with visible pixels to where the halo is least (a
// least-squares fit over all those scales).
enum class EdgeMode { Ring, Mip, Best };

struct EdgeModeEntry {
    EdgeMode Mode;
    const char* Keyword;  // what --edges takes, and the halo tool's --only
    const char* Name;     // for a person, as the halo tool's reports head their columns
    // Gives the fully transparent pixels of the image their colours, in place, with the
    // options' threshold and, where the mode reads them, average, fill colour and light.
    void (*Fix)(const ImageView<uint8_t>& image, const FixOptions& options);
    void (*FixWide)(const ImageView<uint16_t>& image, const FixOptions& options);
    // What the fix takes beside a width x height image, from the filter's own statement.
    uint64_t (*Memory)(uint32_t width, uint32_t height);
    // The scales at which the mode promises clean edges: --fill auto leaves what they show.
    SeenScales Serves;
    bool ReadsFillColor;  // a --fill COLOR means something to it
    bool ReadsLight;      // --linear means something to it
    // What the mode does, as sentences for the command line's help.
    const char* Help;
};

// The row of a mode; every mode has one.
const EdgeModeEntry& EdgeModeOf(EdgeMode mode);
// The row whose keyword is the text, compared exactly; null for none.
const EdgeModeEntry* FindEdgeMode(const std::string& keyword);
// Every row, in the order the command line lists them (its default first).
std::span<const EdgeModeEntry> EdgeModeTable();
