// The machine-readable report printed with --json: one entry per file in the order found, then
// the totals. File names on Linux are bytes; a path that is not valid UTF-8 is given as text
// with the bad bytes replaced (for reading) and, losslessly, as base64 of its bytes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/FileList.h"
#include "app/cli/RunTotals.h"
#include "app/cli/ShardSelector.h"
#include "app/cli/Utf8.h"
#include "app/fix/FileOutcome.h"

class JsonReport {
public:
    explicit JsonReport(bool dryRun);
    // The report says "check": true for a check run, and "shard": "K/N" for one shard of many.
    void SetCheck(bool check) { check_ = check; }
    void SetShard(const ShardSpec& shard) { shard_ = shard; }

    void AddFile(const FileEntry& file, const FileResult& result);
    // The files' entries so far, in the order added.
    const nlohmann::json& FileEntries() const { return files_; }
    // The whole report as one line of JSON text.
    std::string Text(const RunTotals& totals, int stopSignal) const;

private:
    bool dryRun_;
    bool check_ = false;
    ShardSpec shard_;
    nlohmann::json files_ = nlohmann::json::array();
};

std::string Base64(const std::string& bytes);
