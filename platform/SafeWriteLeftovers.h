// Clean-up after a writer that was killed outright (SIGKILL, power loss) in the middle of a
// safe write. What it can leave in the file's folder is one of its own temporary files:
// - the new content, not yet renamed: the file itself still holds its original;
// - a second name for the original, made before the rename: removing it loses nothing;
// - for a file with several hard links, rewritten through its own inode, a copy of the
//   original made before the rewrite: the file may be half-written, so it is put back from
//   the copy (a later run fixes it again) before the copy goes.
// Only entries named in the writer's pattern are touched, and only regular files this user
// could have made.
#pragma once

#include <string>
#include <vector>

struct LeftoverCleanup {
    std::vector<std::string> Removed;   // names of the leftovers removed
    std::vector<std::string> Restored;  // files put back from a copy of their original
    std::vector<std::string> Kept;      // leftovers that could not be dealt with safely
};

LeftoverCleanup CleanSafeWriteLeftovers(const std::string& folder);
