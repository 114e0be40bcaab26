// Clean-up after a writer that was killed outright (SIGKILL, power loss) in the middle of a
// safe write. What it can leave in the file's folder is one of its own temporary files:
// - the new content, not yet renamed: the file itself still holds its original;
// - the original, swapped out by the rename and not yet removed (or, from writers of earlier
//   versions, a second name for the original): removing it loses nothing;
// - for a file with several hard links, rewritten through its own inode, a copy of the
//   original made before the rewrite: the file may be half-written, so it is put back from
//   the copy (a later run fixes it again) before the copy goes. A copy that was never
//   complete (no read bit yet, SafeWriteNames.h) was made before the file was touched, and
//   only goes.
// Only entries named in the writer's pattern are touched, only regular files this user could
// have made, and only those whose flock lock can be taken at once: a live writer (another run,
// the window beside the command line) holds the lock of each of its temporary files for their
// whole life, so they are passed over. A file put back from its copy is locked, waiting, for
// the restore, as a writer rewriting it in place locks it. On a file system without flock,
// leftovers stay and are listed as kept (see durable/FileLock.h). Any thread may call it.
#pragma once

#include <string>
#include <vector>

struct LeftoverCleanup {
    std::vector<std::string> Removed;   // names of the leftovers removed
    std::vector<std::string> Restored;  // files put back from a copy of their original
    std::vector<std::string> Kept;      // leftovers that could not be dealt with safely
    // Leftovers of writers still at work are in none of these lists.
};

LeftoverCleanup CleanSafeWriteLeftovers(const std::string& folder);
