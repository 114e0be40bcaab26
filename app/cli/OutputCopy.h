// With an output folder the output is a whole tree: a PNG or BMP file the fix leaves as it is
// (already clean, or left as designed) is copied there byte for byte, through the same safe
// writer as a fixed file, so the folder can serve as a build's output. Any worker may copy,
// as long as no two copy into one output at once (the run gives each output one file).
#pragma once

#include "app/cli/FileList.h"
#include "app/fix/FileOutcome.h"
#include "app/fix/FixOptions.h"

class StagedReplacement;

// Copies the file to its output when the result says it was left as it is and it is a regular
// PNG or BMP file; an output that already holds the same bytes is not written again. A copy
// that fails makes the result "not written", with the reason. Does nothing in a dry run, for a
// file replaced in place, and for any other outcome. With staged given, the copy is staged
// there (durable/StagedReplacement.h) and FinishStagedCopy gives the result once committed;
// folders made for it are made durable with it.
void CopyUnchangedToOutput(const FileEntry& file, const FixOptions& options,
                           StagedReplacement* staged, FileResult& result);
// The result of a staged copy once its batch was committed.
void FinishStagedCopy(const FileEntry& file, const StagedReplacement& staged, FileResult& result);
