// SIGINT and SIGTERM ask a run to stop: the first lets the files in hand finish and starts
// nothing new; a second one asks the run to end at once (the run removes the temporary files
// of the files in hand and exits). The handlers only record the signals; the workers look at
// them between files, the thread that drives the run while it waits.
#pragma once

// Installs the handlers (once per process).
void CatchStopSignals();
// The signal that first asked to stop, or 0.
int StopSignal();
// True once a second stop signal came.
bool EndAtOnceRequested();
