// What the command line asks for, read from its arguments with the settings file it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/ShardSelector.h"
#include "app/fix/FixOptions.h"

struct CliOptions {
    // The PATHs on the command line, then the entries of --files-from, in that order.
    std::vector<std::string> Paths;
    FixOptions Fix;
    bool Recursive = false;
    std::string OutputDir;  // empty: files are replaced in place
    // One image, from standard input (the one PATH is "-") or the one PATH named, fixed and
    // written to standard output; the report goes to standard error.
    bool Stdio = false;
    bool Json = false;
    bool Quiet = false;
    bool Verbose = false;
    // Decide as a dry run does (Fix.DryRun is set too) and fail when any file needs the fix.
    bool Check = false;
    ShardSpec Shard;
    unsigned Jobs = 1;  // worker threads; the number of cores unless -j says otherwise
    // The estimated memory of the files in hand at once stays within this many bytes; half of
    // physical memory unless --memory-limit says. A file estimated past the limit it gives is
    // refused; without it, a file past it runs alone unless it is past the memory available.
    uint64_t MemoryLimit = 0;
    bool MemoryLimitGiven = false;
    // zlib's stream, byte for byte what the window writes, instead of libdeflate.
    bool Zlib = false;
    // 16-bit samples written from their high bytes alone, as 8-bit files.
    bool Scale16 = false;
    // The settings file the settings came from, for --verbose; empty for none.
    std::string SettingsRead;
};

enum class ParseResult {
    Run,         // options are complete
    Done,        // --help or --version was printed
    UsageError,  // message says what was wrong
};

ParseResult ParseCommandLine(int argc, char** argv, CliOptions& options, std::string& message);

// The one-line hint printed after a usage error.
extern const char* const kHelpHint;
