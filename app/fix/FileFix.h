// The per-file fix shared by the window and the command line: open the source, estimate what
// fixing it takes in memory and wait for that at the options' gate, read it whole, decode it
// by its format (ImageFormats), run the alpha edge filter, encode it and replace the target
// safely. Every failure ends in the result; nothing is thrown and nothing is printed. Any
// thread may fix a file, as long as no two files are fixed into one target at the same time.
#pragma once

#include <string>

#include "app/fix/FileOutcome.h"
#include "app/fix/FixOptions.h"

class StagedReplacement;

// target is where the result goes: the source itself to fix it in place, or another path,
// whose missing folders are then created (and, with the file, made durable); such a target
// that already holds exactly the result's bytes is left as it is (and the file still counts as
// fixed).
FileResult FixFile(const std::string& source, const std::string& target, const FixOptions& options);

// The same, but a new content is staged (StagedReplacement.h) rather than written: while
// staged.Pending(), the result is that of a fixed file, provisionally, and the caller commits
// the staged file with others, then makes the result final with FinishStagedFix. A file that
// is not staged (refused, failed, rewritten in place, or with nothing to write) has its final
// result at once.
FileResult FixFileStaged(const std::string& source, const std::string& target,
                         const FixOptions& options, StagedReplacement& staged);
// The result of a staged file once its batch was committed.
void FinishStagedFix(const StagedReplacement& staged, FileResult& result);
