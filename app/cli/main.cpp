// qx-alpha: the window's alpha edge fix for build scripts and CI, over files and folders named
// on the command line, with a report of what became of every file.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>

#include <cstdio>
#include <string>

#include "app/cli/CommandLine.h"
#include "app/cli/NameQuoting.h"
#include "app/cli/RunFix.h"
#include "app/cli/RunStdio.h"
#include "app/cli/StopSignals.h"
#include "png/PngCodecRegistration.h"

namespace {

// Every file of a run makes and frees the same kinds of buffers, from a few kB to tens of MB.
// With glibc's defaults the larger ones are mappings of their own and a freed heap top goes
// back to the system, so each file faults its memory in afresh and each worker's unmapping
// stalls the others' page faults. Pixel buffers under 32 MB then come from the heap too (see
// platform/PixelMemory.h). Keeping freed memory in the process for the run's length
// cost a quarter of the time on 5,000 small sprites and lowered the peak of -j 2 on large
// sheets (docs/performance.md); the run ends soon enough for memory kept to matter.
void KeepFreedMemoryForTheRun() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

// Staged files hold their descriptors until their batch is committed (app/cli/StagedBatches.h):
// a few hundred beside what each worker has open, near the common soft limit of 1024.
void AllowMoreOpenFiles() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096 &&
        limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    CliOptions options;
    std::string message;
    switch (ParseCommandLine(argc, argv, options, message)) {
        case ParseResult::Done:
            return 0;
        case ParseResult::UsageError:
            // The message may repeat an argument, which may be a file name.
            std::fprintf(stderr, "qx-alpha: %s\n%s\n", EscapedText(message).c_str(), kHelpHint);
            return 2;
        case ParseResult::Run:
            break;
    }
    if (options.Stdio) {
        // One image, read and written on this thread: a signal ends it as it would any
        // filter in a pipe, and nothing of the image's own files is in hand.
        TPngCodecRegistration codec;
        return RunStdio(options);
    }
    if (options.Stdio) {
        // One image, read and written on this thread; a stop signal ends it at once.
        TPngCodecRegistration codec;
        return RunStdio(options);
    }
    CatchStopSignals();
    KeepFreedMemoryForTheRun();
    AllowMoreOpenFiles();
    // The codec's registries are filled before the workers start and emptied after they end.
    TPngCodecRegistration codec;
    return RunFix(options);
}
