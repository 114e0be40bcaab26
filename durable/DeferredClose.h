// Closing the last reference to a file whose last name is gone frees its blocks. On a file
// system mounted with online discard, ext4 then waits for the device to discard them, each
// time (about 3.5 ms a file on the project's machine), while discards issued side by side
// share the wait. A writer that replaces many files keeps each replaced file open until its
// new content has the name, and hands the descriptor here: a few threads of this module close
// them, away from the thread that renames. The module is the process's; any thread may call
// its functions.
#pragma once

#include "core/UniqueFd.h"

// Closes the descriptor on a thread of this module, or right here when none can be had or too
// many are waiting.
void CloseLater(UniqueFd fd);
// Returns once every descriptor handed over so far is closed.
void FinishDeferredCloses();
