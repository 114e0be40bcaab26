// The inputs every benchmark family draws from: generated sprites, made once per run, and the
// PNG files named on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SpriteImages.h"

struct BenchInput {
    std::string Name;          // e.g. "4096/rgba16_adam7" or a file's name
    std::vector<uint8_t> Png;  // the file's bytes
    uint64_t Pixels = 0;
    bool Generated = true;
};

// The generated sprite of a size and kind as a PNG file, made on first use and kept.
const BenchInput& SpriteInput(uint32_t side, const SpriteKind& kind);
// A PNG file the user named; null when it cannot be read or is not a PNG libpng reads.
const BenchInput* FileInput(const std::string& path);

// The kinds of sprite the decode figure covers at every size.
const std::vector<SpriteKind>& AllSpriteKinds();
inline constexpr SpriteKind kRgba8{6, 8, false};

// Writes every generated sprite into the folder as <side>_<kind>.png; false on a failure.
bool SaveSpriteInputs(const std::string& folder);

// A folder for the files the pipeline figures rewrite; removed when the run ends.
const std::string& ScratchFolder();
