// What the fuzz targets share: a scratch folder on a memory file system for the targets that
// work on real files, whole-file reading and writing, and the check that turns a broken
// promise into a crash the fuzzer can report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

using Bytes = std::vector<uint8_t>;

// A private folder made once per process, on /dev/shm when there is one so that the safe
// writer's flushes cost nothing. Removed at exit.
const std::string& ScratchFolder();
// Removes every entry of the scratch folder.
void EmptyScratchFolder();
// Names of the scratch folder's entries, sorted, without "." and "..".
std::vector<std::string> ScratchEntries();

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
Bytes ReadWholeFile(const std::string& path);

// Aborts with a message naming the broken property; a fuzzer reports it as a crash.
[[noreturn]] void FailCheck(const char* what);
inline void Check(bool holds, const char* what) {
    if (!holds) {
        FailCheck(what);
    }
}

}  // namespace fuzzsupport

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
