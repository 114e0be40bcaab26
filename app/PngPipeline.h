// The PNG branch of the per-file pipeline: a PNG with an alpha channel is decoded, filtered and
// rewritten in place as an 8-bit RGBA PNG; every other file is left as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/FileOutcome.h"
#include "app/FilterSettings.h"

class TBitmap;
class TMemoryStream;
class TDeflateEngine;
class TInflateEngine;

// trackLevel is the compression level the window's track bar shows; levelKeep keeps the level
// of the loaded image object instead.
void ProcessPNG(const std::string& path, const FilterSettings& settings, int32_t trackLevel,
                bool levelKeep);
// A new 32-bit image carrying the PNG's alpha, or null; level receives the loaded object's
// compression level.
std::unique_ptr<TBitmap> LoadPNGFile(const std::string& path, int32_t& level);
// Replaces the file safely; failures are dropped and the result is always true.
bool SavePNGFile(const std::string& path, TBitmap& image, int32_t level);

// The codec's part of loading, on the file's bytes: a 32-bit image carrying the PNG's alpha
// and the loaded object's level, or null with the outcome and its reason in result (damaged,
// or left as designed: no alpha channel, animated). The bytes are released once decoded. An
// inflate engine, when given, only makes reading faster: the pixels and outcomes are the same.
std::unique_ptr<TBitmap> DecodePngImage(TMemoryStream& bytes, int32_t& level, FileResult& result,
                                        TInflateEngine* engine = nullptr);
// The new file's bytes: an 8-bit RGBA PNG with the image's alpha, at the level (the codec's
// default outside 0-9), compressed by zlib or by the engine when one is given. Throws the
// codec's errors.
void EncodePngImage(TBitmap& image, int32_t level, TMemoryStream& out,
                    TDeflateEngine* engine = nullptr);
