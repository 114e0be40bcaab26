// qx-alpha: the window's alpha edge fix for build scripts and CI, over files and folders named
// on the command line, with a report of what became of every file.
#include <cstdio>
#include <string>

#include "app/cli/CommandLine.h"
#include "app/cli/RunFix.h"
#include "app/cli/StopSignals.h"
#include "png/PngCodecRegistration.h"

int main(int argc, char* argv[]) {
    CliOptions options;
    std::string message;
    switch (ParseCommandLine(argc, argv, options, message)) {
        case ParseResult::Done:
            return 0;
        case ParseResult::UsageError:
            std::fprintf(stderr, "qx-alpha: %s\n%s\n", message.c_str(), kHelpHint);
            return 2;
        case ParseResult::Run:
            break;
    }
    CatchStopSignals();
    TPngCodecRegistration codec;
    return RunFix(options);
}
