// A file fixed in place as qx-alpha fixes it, with its entry of qx-alpha's JSON report.
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/cli/JsonReport.h"
#include "app/fix/FileFix.h"
#include "lib/ApiErrors.h"
#include "lib/ApiOptions.h"

namespace {

// The keys and values of one file in qx-alpha's --json report.
std::string ReportText(const std::string& path, const FileResult& result) {
    JsonReport report(false);
    FileEntry entry;
    entry.Path = path;
    report.AddFile(entry, result);
    // The -1 keeps the JSON on one line and false leaves non-ASCII characters as UTF-8. With
    // replace, a path holding invalid UTF-8 gets replacement characters, where the default handler
    // would throw.
    return report.FileEntries().at(0).dump(-1, ' ', false,
                                           nlohmann::json::error_handler_t::replace);
}

int GiveText(const std::string& text, char** report) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) {
        return Fail(QXA_ERR_TOO_LARGE, "out of memory");
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *report = copy;
    // Plain QXA_OK instead of Succeed(), which would clear the message CodeForOutcome has just
    // recorded for a failed fix.
    return QXA_OK;
}

}  // namespace

extern "C" QXA_API int qxa_fix_file(const char* path, const qxa_options* given, char** report) {
    // Cleared before any check, so an early error return leaves the caller a null report.
    if (report) {
        *report = nullptr;
    }
    return Guarded([&] {
        if (!path || !*path) {
            return Fail(QXA_ERR_ARGUMENT, "the path must not be null or empty");
        }
        qxa_options options;
        std::string message;
        if (!ReadOptions(given, options, message)) {
            return Fail(QXA_ERR_OPTIONS, message);
        }
        const FileResult result = FixFile(path, path, EngineOptions(options));
        // The code is held while the report is built, so a failed fix gets a report too. A failed
        // copy of the report replaces this code.
        const int code = CodeForOutcome(result);
        if (report) {
            if (int written = GiveText(ReportText(path, result), report); written != QXA_OK) {
                return written;
            }
        }
        return code;
    });
}
