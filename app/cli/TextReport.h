// What the command line tells a person, on standard error: a line per file (every file with
// --verbose, only the failures otherwise) and the summary at the end.
#pragma once

#include <string>

#include "app/cli/FileList.h"
#include "app/cli/RunTotals.h"
#include "app/fix/FileOutcome.h"

// "fixed: a.png (312 pixels changed, 10240 -> 9876 bytes)", "damaged: b.png: <reason>", ...
// Always one line, with names quoted where they need it (QuotedName).
std::string FileLine(const FileEntry& file, const FileResult& result, bool dryRun);
// "27 fixed, 3 already clean, 12 left as designed, 1 damaged, 0 not written"
std::string SummaryLine(const RunTotals& totals);
