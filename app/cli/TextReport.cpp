#include "app/cli/TextReport.h"

std::string FileLine(const FileEntry& file, const FileResult& result, bool dryRun) {
    const bool fixed = result.Outcome == FileOutcome::Fixed;
    std::string line = fixed && dryRun ? "would fix" : OutcomeText(result.Outcome);
    line += ": " + file.Path;
    if (fixed && !file.Output.empty()) {
        line += " -> " + file.Output;
    }
    if (fixed) {
        line += " (" + std::to_string(result.PixelsChanged) + " pixels changed, " +
                std::to_string(result.BytesBefore) + " -> " + std::to_string(result.BytesAfter) +
                " bytes)";
    } else if (!result.Reason.empty()) {
        line += ": " + result.Reason;
    }
    return line;
}

std::string SummaryLine(const RunTotals& totals) {
    return std::to_string(totals.Fixed) + " fixed, " + std::to_string(totals.Clean) +
           " already clean, " + std::to_string(totals.Left) + " left as designed, " +
           std::to_string(totals.Damaged) + " damaged, " + std::to_string(totals.NotWritten) +
           " not written";
}
