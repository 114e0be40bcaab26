// The bitmap branch of the per-file pipeline: 32-bit uncompressed BMP files are loaded,
// filtered and written back in place; every other file is left as it is.
#pragma once

#include <memory>
#include <string>

#include "app/FileOutcome.h"
#include "app/FilterSettings.h"

class TBitmap;
class TMemoryStream;

void ProcessBitmap(const std::string& path, const FilterSettings& settings);
// A new 32-bit image, or null when the file cannot be used.
std::unique_ptr<TBitmap> LoadBitmapFile(const std::string& path);
// Replaces the file safely; failures are dropped and the result is always true.
bool SaveBitmapFile(const std::string& path, TBitmap& image);

// The reader's part of loading, on the file's bytes: a 32-bit image that carries alpha, or
// null with the outcome and its reason in result (damaged, or left as designed). The bytes are
// released once read.
std::unique_ptr<TBitmap> DecodeBitmapImage(TMemoryStream& bytes, FileResult& result);
// The new file's bytes, in the layout the image was loaded with. Throws on failure.
void EncodeBitmapImage(TBitmap& image, TMemoryStream& out);
