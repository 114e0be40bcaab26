#include "app/cli/RunFix.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/cli/JsonReport.h"
#include "app/cli/LibdeflateEngine.h"
#include "app/cli/MemoryBudget.h"
#include "app/cli/NameQuoting.h"
#include "app/cli/NoImagesFound.h"
#include "app/cli/OutputCopy.h"
#include "app/cli/ProgressBar.h"
#include "app/cli/StopSignals.h"
#include "app/cli/TextReport.h"
#include "app/cli/WorkQueue.h"
#include "app/fix/FileFix.h"
#include "durable/DeferredClose.h"
#include "durable/RewriteJournal.h"
#include "durable/SafeWriteLeftovers.h"
#include "durable/SafeWriteRegistry.h"
#include "durable/StagedReplacement.h"
#include "platform/MemoryRelease.h"

namespace {

constexpr int kRedrawMilliseconds = 100;

// A path that names nothing (a stale list entry, a file gone since the folder was searched)
// is a file the run could not write, whatever its name says it was.
bool NamesNothing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

FileResult FixEntry(const FileEntry& file, const FixOptions& options, StagedReplacement* staged) {
    if (NamesNothing(file.Path)) {
        FileResult result;
        result.Outcome = FileOutcome::NotWritten;
        result.Reason = "no such file";
        return result;
    }
    if (!file.OutputTakenBy.empty()) {
        FileResult result;
        result.Outcome = FileOutcome::NotWritten;
        result.Reason = "its output " + QuotedName(file.Output) + " is already written for " +
                        QuotedName(file.OutputTakenBy);
        return result;
    }
    const std::string& target = file.Output.empty() ? file.Path : file.Output;
    FileResult result = staged ? FixFileStaged(file.Path, target, options, *staged)
                               : FixFile(file.Path, target, options);
    CopyUnchangedToOutput(file, options, staged, result);
    return result;
}

// A staged file's final result once its batch is committed: a fixed or recompressed file's,
// or a copy's.
void FinishEntry(const FileEntry& file, const StagedReplacement& staged, FileResult& result) {
    if (result.Outcome == FileOutcome::Fixed || result.Outcome == FileOutcome::Recompressed) {
        FinishStagedFix(staged, result);
    } else {
        FinishStagedCopy(file, staged, result);
    }
}

// A damaged file whose rewrite in place was cut short, and could not be put back, is said to
// be so: its original is not lost, and where it lies is told.
void NoteInterruptedRewrite(const std::vector<JournalReplay::Unresolved>& left,
                            FileResult& result) {
    if (result.Outcome != FileOutcome::Damaged || !result.Source.Known) {
        return;
    }
    for (const JournalReplay::Unresolved& entry : left) {
        if (entry.Device == result.Source.Device && entry.Inode == result.Source.Inode) {
            result.Reason += entry.Live
                                 ? "; another run is rewriting it in place"
                                 : "; its rewrite was cut short, and its original is kept in " +
                                       QuotedName(entry.CopyPath);
            return;
        }
    }
}

// Rewrites in place cut short by a killed writer are put back through whichever name reaches
// their file (durable/RewriteJournal.h); what could not be is given back for the report.
std::vector<JournalReplay::Unresolved> ReplayJournal(const std::vector<FileEntry>& files,
                                                     const CliOptions& options) {
    std::vector<std::string> paths;
    for (const FileEntry& file : files) {
        paths.push_back(file.Path);
    }
    const JournalReplay replay = ReplayRewriteJournal(paths, !options.Fix.DryRun);
    for (const std::string& path : replay.Restored) {
        if (options.Verbose) {
            std::fprintf(stderr, "restored from an interrupted run: %s\n",
                         QuotedName(path).c_str());
        }
    }
    return replay.Left;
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
        ClearBar();
    }

    // Before a line printed from outside: it starts on a line of its own.
    void ClearBar() {
        if (bar_) {
            bar_->Clear();
        }
    }

private:
    void PrintFinishedLines() {
        while (next_ < files_.size() && queue_.IsDone(next_)) {
            const FileResult& result = queue_.Result(next_);
            if (options_.Verbose || IsFailure(result.Outcome) || !result.NotDurable.empty() ||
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

// Called while the memory budget holds a file back. The run keeps freed memory for reuse
// (main.cpp), and each worker's heap keeps the top it reached, which malloc_trim does not give
// back for any heap but the first: beside the file let through, every worker would still hold
// its largest file. From the first such moment on, freed memory goes back to the system at
// once, and what is kept now is given back.
void StopKeepingFreedMemory() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 128 << 10); });
#endif
    ReleaseFreeMemory();
}

// A second stop signal: the temporary files of the files in hand go, no file is left
// half-written (a rewrite in place in progress is let finish first), and the run ends now.
[[noreturn]] void EndAtOnce(const CliOptions& options) {
    RemoveRecordedFilesForExit();
    if (!options.Quiet) {
        std::fprintf(stderr,
                     "stopped at once by a second signal: the files in hand were left as "
                     "they were\n");
    }
    std::fflush(stdout);
    std::_Exit(128 + StopSignal());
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

void PrintSummary(const RunTotals& totals, const CliOptions& options, int stopSignal,
                  const std::string& startError) {
    if (!startError.empty()) {
        // Said even with --quiet: the run did not do what it was asked.
        std::fprintf(stderr, "qx-alpha: could not start a thread (%s): %zu files not started\n",
                     startError.c_str(), totals.NotStarted);
    }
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

FixOptions WithEngines(const CliOptions& options, LibdeflateEngine& libdeflate) {
    FixOptions fix = options.Fix;
    fix.Codec.PngEncode.Deflate = options.Zlib ? nullptr : &libdeflate;
    // Reading gives the same pixels either way, so --zlib leaves it alone.
    fix.Codec.PngDecode.Inflate = &libdeflate;
    // What the optimiser reduced to a palette with transparent entries is still a picture with
    // alpha to fix on the next run. --zlib writes what the window writes, and the window leaves
    // every palette file alone.
    fix.Codec.PngDecode.PaletteAlpha = !options.Zlib;
    // Collected even when none are kept, so that the report names what a file lost.
    fix.Codec.PngDecode.KeepChunks = true;
    // An optimise-only run writes an unchanged picture again from its own scanlines; --zlib's
    // is the window's file.
    fix.Codec.PngDecode.KeepSourceFile = options.Fix.Recompress && !options.Zlib;
    // 16-bit samples stay 16-bit unless the run asks for 8 bits, or for the window's output.
    fix.Codec.PngDecode.SixteenBits = !options.Zlib && !options.Scale16;
    return fix;
}

int RunFix(const CliOptions& options) {
    if (options.Verbose && !options.SettingsRead.empty()) {
        std::fprintf(stderr, "settings from %s\n", QuotedName(options.SettingsRead).c_str());
    }
    std::vector<FileEntry> found =
        CollectFiles(options.Paths, options.Recursive, options.OutputDir);
    // Before sharding: one shard without images is no sign of a wrong PATH.
    const bool noImages = !AnyImageFound(found);
    const std::vector<FileEntry> files =
        KeepShard(TakeEachFileOnce(std::move(found)), options.Shard);
    const std::vector<JournalReplay::Unresolved> cutShort = ReplayJournal(files, options);
    if (!options.Fix.DryRun) {
        CleanUpAfterKilledRuns(files, options);
    }
    LibdeflateEngine libdeflate;
    FixOptions fix = WithEngines(options, libdeflate);
    // A file that needs more than the limit given, or than the machine has free, is refused
    // before it is read: trying it would end in a failure at best, and could take every other
    // program's memory (or the whole CI job) with it first.
    const bool given = options.MemoryLimitGiven;
    MemoryBudget budget(options.MemoryLimit, given ? options.MemoryLimit : AvailableMemory(),
                        given ? "the memory limit" : "the memory available",
                        StopKeepingFreedMemory);
    fix.Memory = &budget;
    std::vector<std::vector<size_t>> groups = GroupSameFiles(files);
    const auto workers = static_cast<unsigned>(std::clamp<size_t>(groups.size(), 1, options.Jobs));
    // New contents are staged and committed in batches (WorkQueue.h): the workers never wait
    // for the disk, and a batch waits for it once.
    WorkQueue queue(
        files, std::move(groups),
        [&fix, &cutShort](const FileEntry& file, StagedReplacement* staged) {
            FileResult result = FixEntry(file, fix, staged);
            NoteInterruptedRewrite(cutShort, result);
            return result;
        },
        FinishEntry);
    Reporter reporter(files, queue, options);
    queue.Start(workers);
    while (!queue.WaitForProgress(kRedrawMilliseconds)) {
        if (EndAtOnceRequested()) {
            reporter.ClearBar();
            EndAtOnce(options);
        }
        reporter.Update();
    }
    queue.Finish();
    FinishDeferredCloses();
    reporter.End();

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
    PrintSummary(totals, options, stopSignal, queue.StartError());
    if (stopSignal != 0) {
        return 128 + stopSignal;
    }
    if (noImages) {
        // A check that checked nothing fails, and says why even with --quiet.
        if (options.Check || !options.Quiet) {
            std::fprintf(stderr, "qx-alpha: %s\n",
                         NoImagesMessage(options.Paths, options.Recursive).c_str());
        }
        if (options.Check) {
            return 2;
        }
    }
    // A check fails on files the edge fix would change, not on any other kind of change.
    const bool checkFailed = options.Check && totals.Fixed > 0;
    return totals.AnyFailure() || checkFailed || !queue.StartError().empty() ? 1 : 0;
}
