#include "app/cli/RunFix.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>

#include "app/cli/JsonReport.h"
#include "app/cli/LibdeflateEngine.h"
#include "app/cli/NameQuoting.h"
#include "app/cli/OutputCopy.h"
#include "app/cli/ProgressBar.h"
#include "app/cli/StopSignals.h"
#include "app/cli/TextReport.h"
#include "app/cli/WorkQueue.h"
#include "app/fix/FileFix.h"
#include "platform/SafeFileWriter.h"
#include "platform/SafeWriteLeftovers.h"
#include "platform/SystemError.h"

namespace {

constexpr int kRedrawMilliseconds = 100;

FileResult FixEntry(const FileEntry& file, const FixOptions& options) {
    if (!file.OutputTakenBy.empty()) {
        FileResult result;
        result.Outcome = FileOutcome::NotWritten;
        result.Reason = "its output " + QuotedName(file.Output) + " is already written for " +
                        QuotedName(file.OutputTakenBy);
        return result;
    }
    FileResult result = FixFile(file.Path, file.Output.empty() ? file.Path : file.Output, options);
    CopyUnchangedToOutput(file, options, result);
    return result;
}

// A run killed outright (SIGKILL, power loss) can leave temporary files of the safe writer
// beside the files it was writing; this run removes them before it writes there itself.
void CleanUpAfterKilledRuns(const std::vector<FileEntry>& files, const CliOptions& options) {
    for (const std::string& folder : FoldersWrittenTo(files)) {
        const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(folder);
        // One that could not be dealt with safely stays; the user should know it is there.
        for (const std::string& name : cleanup.Kept) {
            if (!options.Quiet) {
                std::fprintf(stderr, "left in place, a leftover of an interrupted run: %s\n",
                             QuotedName(folder + name).c_str());
            }
        }
        if (!options.Verbose) {
            continue;
        }
        for (const std::string& name : cleanup.Restored) {
            std::fprintf(stderr, "restored from an interrupted run: %s\n",
                         QuotedName(folder + name).c_str());
        }
        for (const std::string& name : cleanup.Removed) {
            std::fprintf(stderr, "removed leftover of an interrupted run: %s\n",
                         QuotedName(folder + name).c_str());
        }
    }
}

// Prints the per-file lines in the order the files were found, as their results come in,
// with the progress bar below them on a terminal.
class Reporter {
public:
    Reporter(const std::vector<FileEntry>& files, WorkQueue& queue, const CliOptions& options)
        : files_(files), queue_(queue), options_(options) {
        if (!options.Quiet && ::isatty(STDERR_FILENO)) {
            bar_ = std::make_unique<ProgressBar>(stderr, files.size());
        }
    }

    void Update() {
        PrintFinishedLines();
        if (bar_) {
            const WorkQueue::Snapshot progress = queue_.Progress();
            bar_->Draw(progress.finished, progress.current);
        }
    }

    void End() {
        PrintFinishedLines();
        if (bar_) {
            bar_->Clear();
        }
    }

private:
    void PrintFinishedLines() {
        while (next_ < files_.size() && queue_.IsDone(next_)) {
            const FileResult& result = queue_.Result(next_);
            if (options_.Verbose || IsFailure(result.Outcome) ||
                (options_.Check && result.Outcome == FileOutcome::Fixed)) {
                if (bar_) {
                    bar_->Clear();
                }
                std::fprintf(stderr, "%s\n",
                             FileLine(files_[next_], result, options_.Fix.DryRun).c_str());
            }
            ++next_;
        }
    }

    const std::vector<FileEntry>& files_;
    WorkQueue& queue_;
    const CliOptions& options_;
    std::unique_ptr<ProgressBar> bar_;
    size_t next_ = 0;
};

// Makes the renames of the run durable, once per folder.
bool FlushWrittenFolders(const std::vector<FileEntry>& files, WorkQueue& queue) {
    std::set<std::string> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        if (queue.IsDone(i) && !queue.Result(i).FolderToFlush.empty()) {
            folders.insert(queue.Result(i).FolderToFlush);
        }
    }
    bool all = true;
    for (const std::string& folder : folders) {
        if (!FlushFolderAt(folder)) {
            std::fprintf(stderr, "could not flush the folder %s: %s\n", QuotedName(folder).c_str(),
                         SystemErrorText(errno).c_str());
            all = false;
        }
    }
    return all;
}

RunTotals CountOutcomes(const std::vector<FileEntry>& files, WorkQueue& queue, JsonReport* json) {
    RunTotals totals;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!queue.IsDone(i)) {
            ++totals.NotStarted;
            continue;
        }
        totals.Add(queue.Result(i));
        if (json) {
            json->AddFile(files[i], queue.Result(i));
        }
    }
    return totals;
}

void PrintSummary(const RunTotals& totals, const CliOptions& options, int stopSignal) {
    if (options.Quiet) {
        return;
    }
    if (stopSignal != 0) {
        std::fprintf(stderr, "stopped by a signal: %zu files not started\n", totals.NotStarted);
    }
    const char* note = options.Check        ? " (check: nothing was written)"
                       : options.Fix.DryRun ? " (dry run: nothing was written)"
                                            : "";
    std::fprintf(stderr, "%s%s\n", SummaryLine(totals).c_str(), note);
}

}  // namespace

int RunFix(const CliOptions& options) {
    if (options.Verbose && !options.SettingsRead.empty()) {
        std::fprintf(stderr, "settings from %s\n", QuotedName(options.SettingsRead).c_str());
    }
    const std::vector<FileEntry> files =
        KeepShard(CollectFiles(options.Paths, options.Recursive, options.OutputDir), options.Shard);
    if (!options.Fix.DryRun) {
        CleanUpAfterKilledRuns(files, options);
    }
    LibdeflateEngine libdeflate;
    FixOptions fix = options.Fix;
    fix.Codec.PngEncode.Deflate = options.Zlib ? nullptr : &libdeflate;
    // Reading gives the same pixels either way, so --zlib leaves it alone.
    fix.Codec.PngDecode.Inflate = &libdeflate;
    // What the optimiser reduced to a palette with transparent entries is still a picture with
    // alpha to fix on the next run.
    fix.Codec.PngDecode.PaletteAlpha = true;
    // One flush per folder after its files were renamed, instead of one per file. A crash at
    // any moment still leaves every file whole, either old or new: each new content is flushed
    // before its rename, the old inode is never written, and a journalled rename either
    // happened or did not. An unflushed rename can only be undone by the crash, which gives
    // back the original, never a mix; a leftover temporary name is removed by the next run.
    fix.DeferFolderFlush = true;
    std::vector<std::vector<size_t>> groups = GroupSameFiles(files);
    const auto workers = static_cast<unsigned>(std::clamp<size_t>(groups.size(), 1, options.Jobs));
    WorkQueue queue(files, std::move(groups),
                    [&fix](const FileEntry& file) { return FixEntry(file, fix); });
    Reporter reporter(files, queue, options);
    queue.Start(workers);
    while (!queue.WaitForProgress(kRedrawMilliseconds)) {
        reporter.Update();
    }
    queue.Finish();
    reporter.End();
    const bool flushed = FlushWrittenFolders(files, queue);

    std::unique_ptr<JsonReport> json;
    if (options.Json) {
        json = std::make_unique<JsonReport>(options.Fix.DryRun);
        json->SetCheck(options.Check);
        json->SetShard(options.Shard);
    }
    const RunTotals totals = CountOutcomes(files, queue, json.get());
    const int stopSignal = StopSignal();
    if (json) {
        std::printf("%s\n", json->Text(totals, stopSignal).c_str());
        std::fflush(stdout);
    }
    PrintSummary(totals, options, stopSignal);
    if (stopSignal != 0) {
        return 128 + stopSignal;
    }
    // A check fails on files the edge fix would change, not on any other kind of change.
    const bool checkFailed = options.Check && totals.Fixed > 0;
    return totals.AnyFailure() || !flushed || checkFailed ? 1 : 0;
}
