// A plain main for a fuzz target: feeds every file named on the command line, and every file
// inside every folder named there (sub-folders included, in name order), to the target once.
// Used where libFuzzer is not available and to replay regression files as ordinary tests.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace {

std::vector<std::filesystem::path> InputFiles(const std::filesystem::path& start) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(start)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(start)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(start);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!std::filesystem::exists(argv[i], error)) {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
        for (const std::filesystem::path& file : InputFiles(argv[i])) {
            fuzzsupport::Bytes bytes = fuzzsupport::ReadWholeFile(file.string());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
