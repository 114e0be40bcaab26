// One run of the command line: collect the files, clean up after an earlier run that was
// killed, fix the files on the workers while reporting progress, then report the outcome.
#pragma once

#include "app/cli/CommandLine.h"
#include "app/cli/LibdeflateEngine.h"
#include "app/fix/FixOptions.h"

// The exit status: 0, 1 when any file was damaged or not written (or, in a check, would be
// fixed), 128 + the signal number when SIGINT or SIGTERM stopped the run.
int RunFix(const CliOptions& options);

// The run's fix options with the command line's codec engines; libdeflate must outlive them.
FixOptions WithEngines(const CliOptions& options, LibdeflateEngine& libdeflate);
