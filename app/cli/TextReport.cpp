#include "app/cli/TextReport.h"

#include "app/cli/NameQuoting.h"

namespace {

// One line per file: a reason that runs over several lines (some codec messages do) is put on
// one, and no other control character reaches the terminal.
std::string OnOneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r') {
            continue;
        }
        line += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    return EscapedText(line);
}

// Chunk types are four bytes of the file, letters in a valid one: each is escaped like a name.
std::string DroppedList(const std::vector<std::string>& types) {
    std::string list;
    for (const std::string& type : types) {
        list += (list.empty() ? "" : ", ") + EscapedText(type);
    }
    return list;
}

}  // namespace

std::string FileLine(const FileEntry& file, const FileResult& result, bool dryRun) {
    const bool fixed = result.Outcome == FileOutcome::Fixed;
    const bool recompressed = result.Outcome == FileOutcome::Recompressed;
    std::string line = fixed && dryRun          ? "would fix"
                       : recompressed && dryRun ? "would recompress"
                                                : OutcomeText(result.Outcome);
    const bool notDurable = (fixed || recompressed) && !result.NotDurable.empty();
    if (notDurable) {
        line += ", but could not be made durable";
    }
    line += ": " + QuotedName(file.Path);
    if ((fixed || recompressed) && !file.Output.empty()) {
        line += " -> " + QuotedName(file.Output);
    }
    if (recompressed) {
        line += " (" + std::to_string(result.BytesBefore) + " -> " +
                std::to_string(result.BytesAfter) + " bytes)";
    }
    if (fixed) {
        line += " (" + std::to_string(result.PixelsChanged) + " pixels changed, " +
                std::to_string(result.BytesBefore) + " -> " + std::to_string(result.BytesAfter) +
                " bytes)";
    }
    if ((fixed || recompressed) && result.Scaled16) {
        line += " (16-bit samples scaled to 8 bits)";
    }
    if ((fixed || recompressed) && !result.ChunksDropped.empty()) {
        line += " (chunks dropped: " + DroppedList(result.ChunksDropped) + ")";
    }
    if (!fixed && !result.Reason.empty()) {
        line += ": " + OnOneLine(result.Reason);
    }
    if (notDurable) {
        line += ": " + OnOneLine(result.NotDurable);
    }
    return line;
}

std::string SummaryLine(const RunTotals& totals) {
    // Recompressed files are counted only in runs that have some, so the line of every other
    // run reads as before.
    const std::string recompressed =
        totals.Recompressed > 0 ? std::to_string(totals.Recompressed) + " recompressed, " : "";
    return std::to_string(totals.Fixed) + " fixed, " + recompressed + std::to_string(totals.Clean) +
           " already clean, " + std::to_string(totals.Left) + " left as designed, " +
           std::to_string(totals.Damaged) + " damaged, " + std::to_string(totals.NotWritten) +
           " not written" +
           (totals.NotDurable > 0
                ? ", " + std::to_string(totals.NotDurable) + " written but not made durable"
                : std::string());
}
