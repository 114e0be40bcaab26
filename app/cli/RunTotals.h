// The counts a run ends with, for the summary line and the machine-readable report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/fix/FileOutcome.h"

struct RunTotals {
    size_t Files = 0;  // files with a result
    size_t Fixed = 0;
    size_t Recompressed = 0;
    size_t Clean = 0;
    size_t Left = 0;
    size_t Damaged = 0;
    size_t NotWritten = 0;
    size_t NotStarted = 0;  // left when a signal stopped the run
    size_t NotDurable = 0;  // fixed, but a folder flush failed (also counted as fixed)
    uint64_t PixelsChanged = 0;
    uint64_t BytesBefore = 0;
    uint64_t BytesAfter = 0;

    void Add(const FileResult& result);
    bool AnyFailure() const { return Damaged + NotWritten + NotDurable > 0; }
};
