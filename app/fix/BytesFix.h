// The per-file fix on a file's bytes already in memory: decoded by its format, fixed, and
// encoded again, deciding whether the file is clean, recompressed or fixed, but written
// nowhere. A file on disk (FileFix.h) and the library's in-memory calls both go through it.
// Any thread may call it.
#pragma once

#include "app/fix/FileOutcome.h"
#include "app/fix/FixOptions.h"
#include "app/fix/ImageFormats.h"

class TMemoryStream;

// bytes is consumed (released once decoded); result.BytesBefore is the file's size as found.
// Sets the outcome and what goes with it in result; out receives the new file when the outcome
// is fixed or recompressed, and stays empty otherwise. Throws what the codecs throw, and
// std::bad_alloc.
void FixBytes(const ImageFormat& format, TMemoryStream& bytes, const FixOptions& options,
              TMemoryStream& out, FileResult& result);
