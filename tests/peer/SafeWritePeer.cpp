// A second process for the tests of writers side by side: it runs the safe writer or the
// leftover clean-up and, through the fault hook, stops before a chosen step until the test
// lets it go on, so that the test decides exactly where the other side stands.
//
//   qx_safe_write_peer write PATH CONTENT-FILE HOLD   replaces PATH's content with the file's
//   qx_safe_write_peer clean FOLDER                   cleans up the folder's leftovers
//
// HOLD is the number of the hook call to stop at (1 for the first step), 0 for none. On
// reaching it the peer prints "at STEP" on standard output and waits for one byte on standard
// input. At the end it prints one line: "written", "not written: ERROR" or "folder not
// flushed: ERROR" for a write; "removed N restored N kept N" for a clean-up.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/SystemError.h"
#include "durable/SafeFileWriter.h"
#include "durable/SafeWriteLeftovers.h"

namespace {

void HoldAt(int hold) {
    auto calls = std::make_shared<int>(0);
    SetSafeWriteFaultHook([hold, calls](SafeWriteStep step) {
        if (++*calls == hold) {
            std::printf("at %s\n", SafeWriteStepName(step));
            std::fflush(stdout);
            char go = 0;
            return ::read(STDIN_FILENO, &go, 1) == 1;  // the test gone: the step fails
        }
        return true;
    });
}

int Write(const std::string& path, const std::string& contentFile, int hold) {
    std::ifstream in(contentFile, std::ios::binary);
    const std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    HoldAt(hold);
    const SafeWriteResult result = ReplaceFile(path, content.data(), content.size());
    if (!result.Written) {
        std::printf("not written: %s\n", DescribeSafeWrite(result).c_str());
    } else if (result.FolderFlushError != 0) {
        std::printf("folder not flushed: %s\n", SystemErrorText(result.FolderFlushError).c_str());
    } else {
        std::printf("written\n");
    }
    return 0;
}

int Clean(const std::string& folder) {
    const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(folder);
    std::printf("removed %zu restored %zu kept %zu\n", cleanup.Removed.size(),
                cleanup.Restored.size(), cleanup.Kept.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "write") {
        return Write(args[1], args[2], std::stoi(args[3]));
    }
    if (args.size() == 2 && args[0] == "clean") {
        return Clean(args[1]);
    }
    std::fprintf(stderr, "usage: qx_safe_write_peer write PATH CONTENT-FILE HOLD | clean FOLDER\n");
    return 2;
}
