// Advisory whole-file locks (flock) between the safe writer's runs: a live writer holds the lock
// of each of its temporary and backup files, and of a hard-linked file it rewrites in place;
// the clean-up of leftovers touches only what it can lock. A lock belongs to the open file
// description, so it lasts while the descriptor is open and is dropped by the kernel when the
// process ends, however it ends: a lock that can be taken means its writer is gone.
//
// What flock does not cover: where a file system refuses flock (ENOLCK, EOPNOTSUPP, as some
// FUSE and network file systems do), nothing is locked; writers still write, and the clean-up
// leaves every leftover there in place rather than guess whether its writer is alive. Where a
// network file system keeps locks local to one machine, runs on two machines do not see each
// other's locks and are not kept apart. Every function may be called from any thread.
#pragma once

#include <string>

enum class FileLockResult {
    Locked,       // held until the descriptor is closed
    Busy,         // another open file holds it (only without waiting)
    Unsupported,  // the file system takes no flock locks
    Failed,       // any other error; errno tells
};

// An exclusive lock on the open file; waits for it when wait is set, else gives Busy at once.
FileLockResult LockFile(int fd, bool wait);
// True when name (not followed if a link) in the folder names the very file that fd is open
// on: after a lock is taken, this tells that the name was not removed or replaced before.
bool NameRefersTo(int dirFd, const std::string& name, int fd);
