// One image through a pipe: "qx-alpha - < in > out" reads it from standard input, "qx-alpha
// --stdout FILE > out" from the file, which stays as it is. The result goes to standard
// output, and nothing else does: the fixed image, or the image's own bytes when the fix would
// not change it (clean, or left as designed), or nothing when it is damaged or the run only
// decides (--dry-run, --check). The image's format is told by its first bytes. The report
// goes to standard error. A stop signal ends it at once, leaving no temporary file.
#pragma once

#include "app/cli/CommandLine.h"

// The exit status, as RunFix gives it.
int RunStdio(const CliOptions& options);
