// Figure 5, peak memory of the pipeline, measured in a fresh child process per run: the bench
// starts itself again in child mode, which runs one pipeline on one file and reports how far
// its resident memory rose above what it held before.
#pragma once

// True when the arguments ask for child mode; the process then runs the child and exits with
// RunPeakMemoryChild's result.
bool IsPeakMemoryChild(int argc, char** argv);
int RunPeakMemoryChild(int argc, char** argv);
