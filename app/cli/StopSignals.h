// SIGINT and SIGTERM ask a run to stop: the files in hand are finished, nothing new starts.
// The handlers only record the signal; the workers look at it between files.
#pragma once

// Installs the handlers (once per process).
void CatchStopSignals();
// The signal that asked to stop, or 0.
int StopSignal();
