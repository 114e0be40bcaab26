#include "app/cli/JsonReport.h"

#include <cstdint>

namespace {

// Puts a path under key, and under key + "_base64" when its bytes are not UTF-8.
void PutPath(nlohmann::json& entry, const std::string& key, const std::string& path) {
    entry[key] = path;
    if (!IsValidUtf8(path)) {
        entry[key + "_base64"] = Base64(path);
    }
}

}  // namespace

std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

JsonReport::JsonReport(bool dryRun) : dryRun_(dryRun) {}

void JsonReport::AddFile(const FileEntry& file, const FileResult& result) {
    nlohmann::json entry;
    PutPath(entry, "path", file.Path);
    if (!file.Output.empty()) {
        PutPath(entry, "output", file.Output);
    }
    entry["outcome"] = OutcomeKey(result.Outcome);
    entry["reason"] = result.Reason;
    entry["pixels_changed"] = result.PixelsChanged;
    entry["bytes_before"] = result.BytesBefore;
    entry["bytes_after"] = result.BytesAfter;
    if (!result.ChunksDropped.empty()) {
        entry["chunks_dropped"] = result.ChunksDropped;
    }
    // Only a file written holds the scaled samples.
    const bool written =
        result.Outcome == FileOutcome::Fixed || result.Outcome == FileOutcome::Recompressed;
    if (written && result.Scaled16) {
        entry["scaled16"] = true;
    }
    if (!result.NotDurable.empty()) {
        // The new content is in place, but a crash could still undo it.
        entry["not_durable"] = result.NotDurable;
    }
    files_.push_back(std::move(entry));
}

std::string JsonReport::Text(const RunTotals& totals, int stopSignal) const {
    nlohmann::json report;
    report["version"] = QX_VERSION;
    report["dry_run"] = dryRun_;
    report["check"] = check_;
    if (shard_.Count > 1) {
        report["shard"] = std::to_string(shard_.Index) + "/" + std::to_string(shard_.Count);
    }
    report["files"] = files_;
    report["totals"] = {{"files", totals.Files},
                        {"fixed", totals.Fixed},
                        {"recompressed", totals.Recompressed},
                        {"clean", totals.Clean},
                        {"left", totals.Left},
                        {"damaged", totals.Damaged},
                        {"not_written", totals.NotWritten},
                        {"not_started", totals.NotStarted},
                        {"not_durable", totals.NotDurable},
                        {"pixels_changed", totals.PixelsChanged},
                        {"bytes_before", totals.BytesBefore},
                        {"bytes_after", totals.BytesAfter}};
    report["interrupted"] = stopSignal != 0;
    // Reasons come from the codec and the system and paths from the disk: anything that is
    // not UTF-8 is replaced here, and the paths' exact bytes are in their base64 fields.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
