// The window's bitmap branch of the per-file pipeline: 32-bit uncompressed BMP files are
// loaded, filtered and written back in place; every other file is left as it is. The work is
// the per-file fix's (app/fix); nothing here reports anything.
#pragma once

#include <memory>
#include <string>

#include "app/fix/FilterSettings.h"

class TBitmap;

void ProcessBitmap(const std::string& path, const FilterSettings& settings);
// A new 32-bit image, or null when the file cannot be used (the same files the per-file fix
// passes over).
std::unique_ptr<TBitmap> LoadBitmapFile(const std::string& path);
// Replaces the file safely; failures are dropped and the result is always true.
bool SaveBitmapFile(const std::string& path, TBitmap& image);
