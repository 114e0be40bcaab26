// What became of one file: the command line reports it, the window ignores it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "durable/FileIdentity.h"

enum class FileOutcome {
    Fixed,           // rewritten with its edges fixed (or, in a dry run, would be)
    Recompressed,    // the fix changed no pixel, and the file was rewritten smaller (asked for)
    Clean,           // the fix would change no pixel; the file was left byte for byte
    LeftAsDesigned,  // not a file the tool works on (no alpha, animated, not 32-bit, ...)
    Damaged,         // the reader refused it
    NotWritten,      // it could not be read or replaced (permission, full disk, I/O, ...)
};

// The reason of a file not written because it is no longer the file that was read: the safe
// writer's own words for it (DescribeSafeWrite), so every way of finding out says the same.
constexpr const char* kChangedWhileFixed = "changed while being fixed";

// "fixed", "recompressed", "already clean", "left as designed", "damaged", "not written".
const char* OutcomeText(FileOutcome outcome);
// The same as a key for machine-readable reports: "fixed", "recompressed", "clean", "left",
// "damaged", "not_written".
const char* OutcomeKey(FileOutcome outcome);
// Damaged and not-written files make a run fail.
bool IsFailure(FileOutcome outcome);

struct FileResult {
    FileOutcome Outcome = FileOutcome::LeftAsDesigned;
    std::string Reason;  // for a person; empty for fixed and clean files
    uint64_t PixelsChanged = 0;
    uint64_t BytesBefore = 0;  // the file as found
    uint64_t BytesAfter = 0;   // the file as left (as it would be left, in a dry run)
    // For a fixed file: why its new content, complete under its name, may not yet survive a
    // crash (a folder could not be flushed); empty when it is durable.
    std::string NotDurable;
    // The source as it was read (its inode, size and times); not Known when it was not read.
    FileIdentity Source;
    // For a PNG file rewritten: the types of the ancillary chunks it had and no longer has, in
    // the order of the file.
    std::vector<std::string> ChunksDropped;
    // The source had 16-bit samples and was read through their high bytes, so a file written
    // from it holds 8-bit samples.
    bool Scaled16 = false;
};
