// The per-file fix on a file's bytes already in memory: decoded by its format, fixed, and
// encoded again, deciding as a file on disk is decided (clean, recompressed or fixed), but
// written nowhere. The library's in-memory calls use it. Any thread may call it.
#pragma once

#include "app/fix/FileOutcome.h"
#include "app/fix/FixOptions.h"
#include "app/fix/ImageFormats.h"

class TMemoryStream;

// bytes is consumed (released once decoded). out receives the new file when the outcome is
// fixed or recompressed, and stays empty otherwise. Throws what the codecs throw, and
// std::bad_alloc.
FileResult FixBytes(const ImageFormat& format, TMemoryStream& bytes, const FixOptions& options,
                    TMemoryStream& out);
