#include "app/cli/RunStdio.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/cli/RunFix.h"
#include "app/cli/RunTotals.h"
#include "app/cli/StopSignals.h"
#include "app/cli/TextReport.h"
#include "app/fix/FileFix.h"
#include "core/SystemError.h"
#include "core/UniqueFd.h"
#include "durable/SafeWriteRegistry.h"

namespace {

constexpr const char* kStandardInput = "standard input";

// A private folder for the image read from standard input and for the result, removed with
// everything in it when the run ends. The fix works on files, and writes its result safely
// only to a file.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qx-alpha.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        } else {
            error_ = errno;
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }
    std::string operator/(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int error_ = 0;
};

// Copies from one descriptor to another to the end; the errno of a failure, or 0.
// Waits until the descriptor has something to read, coming back now and then: a thread that
// never returns from a call may not see a signal's handler run before it does (as under
// ThreadSanitizer, which runs handlers between calls).
void WaitUntilReadable(int fd) {
    pollfd wanted{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wanted, 1, 50);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return;  // readable, at its end, or failing: read says which
        }
    }
}

int CopyAll(int from, int to) {
    char buffer[64 << 10];
    for (;;) {
        WaitUntilReadable(from);
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                return errno;
            }
            done += put;
        }
    }
}

int SaveStandardInput(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file) {
        return errno;
    }
    return CopyAll(STDIN_FILENO, file.Get());
}

int SendToStandardOutput(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return errno;
    }
    return CopyAll(file.Get(), STDOUT_FILENO);
}

void Fail(FileResult& result, std::string reason) {
    result.Outcome = FileOutcome::NotWritten;
    result.Reason = std::move(reason);
}

// The fixed image, or the image as it came when the fix leaves it alone.
void WriteResult(const std::string& source, const std::string& fixed, FileResult& result) {
    const bool changed =
        result.Outcome == FileOutcome::Fixed || result.Outcome == FileOutcome::Recompressed;
    if (!changed && result.Outcome != FileOutcome::Clean &&
        result.Outcome != FileOutcome::LeftAsDesigned) {
        return;
    }
    if (const int error = SendToStandardOutput(changed ? fixed : source); error != 0) {
        Fail(result, "cannot write to standard output: " + SystemErrorText(error));
    }
}

FileResult FixOne(const CliOptions& options, const ScratchFolder& scratch,
                  const std::string& source) {
    LibdeflateEngine libdeflate;
    const FixOptions fix = WithEngines(options, libdeflate);
    const std::string fixed = scratch / "fixed";
    FileResult result = FixFile(source, fixed, fix);
    if (!options.Fix.DryRun) {
        WriteResult(source, fixed, result);
    }
    return result;
}

// A pipe's stage holds none of the user's files, so a stop signal ends it at once, as it
// would any filter: the scratch folder goes with it, and nothing more is written. Watched from
// a thread of its own, since the run's thread may be waiting for standard input.
class StopWatch {
public:
    explicit StopWatch(const ScratchFolder& scratch)
        : scratch_(scratch), thread_([this] { Watch(); }) {}
    ~StopWatch() {
        done_.store(true);
        thread_.join();
    }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

private:
    void Watch() {
        while (!done_.load()) {
            if (StopSignal() != 0) {
                RemoveRecordedFilesForExit();
                if (scratch_.Made()) {
                    std::error_code ignored;
                    std::filesystem::remove_all(scratch_.Path(), ignored);
                }
                std::_Exit(128 + StopSignal());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const ScratchFolder& scratch_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

int RunStdio(const CliOptions& options) {
    const bool fromStdin = options.Paths.front() == "-";
    FileEntry entry{fromStdin ? kStandardInput : options.Paths.front(), {}, {}, {}};
    FileResult result;
    ScratchFolder scratch;
    CatchStopSignals();
    const StopWatch stopWatch(scratch);
    if (!scratch.Made()) {
        Fail(result, "cannot make a temporary folder: " + SystemErrorText(scratch.Error()));
    } else if (const int error = fromStdin ? SaveStandardInput(scratch / "input") : 0; error != 0) {
        Fail(result, "cannot read standard input: " + SystemErrorText(error));
    } else {
        result = FixOne(options, scratch, fromStdin ? scratch / "input" : options.Paths.front());
    }
    std::fflush(stdout);
    if (options.Verbose || IsFailure(result.Outcome) || !result.NotDurable.empty() ||
        (options.Check && result.Outcome == FileOutcome::Fixed)) {
        std::fprintf(stderr, "%s\n", FileLine(entry, result, options.Fix.DryRun).c_str());
    }
    RunTotals totals;
    totals.Add(result);
    if (!options.Quiet) {
        const char* note = options.Check        ? " (check: nothing was written)"
                           : options.Fix.DryRun ? " (dry run: nothing was written)"
                                                : "";
        std::fprintf(stderr, "%s%s\n", SummaryLine(totals).c_str(), note);
    }
    const bool checkFailed = options.Check && totals.Fixed > 0;
    return totals.AnyFailure() || checkFailed ? 1 : 0;
}
