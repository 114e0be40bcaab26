// The window's PNG branch of the per-file pipeline: a PNG with an alpha channel is decoded,
// filtered and rewritten in place as an 8-bit RGBA PNG; every other file is left as it is. The
// work is the per-file fix's (app/fix); nothing here reports anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/fix/FilterSettings.h"

class TBitmap;

// trackLevel is the compression level the window's track bar shows; levelKeep keeps the level
// of the loaded image object instead.
void ProcessPNG(const std::string& path, const FilterSettings& settings, int32_t trackLevel,
                bool levelKeep);
// A new 32-bit image carrying the PNG's alpha, or null when the file cannot be used (the same
// files the per-file fix passes over); level receives the loaded object's compression level.
std::unique_ptr<TBitmap> LoadPNGFile(const std::string& path, int32_t& level);
// Replaces the file safely; failures are dropped and the result is always true.
bool SavePNGFile(const std::string& path, TBitmap& image, int32_t level);
