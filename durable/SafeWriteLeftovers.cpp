#include "durable/SafeWriteLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/UniqueFd.h"
#include "durable/FileLock.h"
#include "durable/FileTransfer.h"
#include "durable/SafeWriteNames.h"

namespace {

struct Leftover {
    std::string name;
    std::string forName;
    struct stat st {};
};

// Root may have made a temporary file for anyone: the writer gives it the original's owner.
bool CouldHaveMade(const struct stat& st) {
    const uid_t me = ::geteuid();
    return S_ISREG(st.st_mode) && (me == 0 || st.st_uid == me);
}

// Names only: the folder may hold thousands of files, and only the few in the writer's pattern
// are looked at any closer.
std::vector<std::string> FolderNames(int dirFd) {
    std::vector<std::string> names;
    UniqueFd own(::dup(dirFd));
    DIR* dir = own ? ::fdopendir(own.Get()) : nullptr;
    if (!dir) {
        return names;
    }
    own.Release();  // the DIR owns it now
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

std::vector<Leftover> FindLeftovers(int dirFd, const std::vector<std::string>& names) {
    std::vector<Leftover> found;
    for (const std::string& name : names) {
        Leftover leftover;
        leftover.name = name;
        if (ParseSafeWriteTempName(name, leftover.forName) &&
            ::fstatat(dirFd, name.c_str(), &leftover.st, AT_SYMLINK_NOFOLLOW) == 0 &&
            CouldHaveMade(leftover.st)) {
            found.push_back(std::move(leftover));
        }
    }
    return found;
}

// The file a leftover belongs to. A long name was cut inside the temporary name, so then the
// one entry that starts with the cut name is taken; none or several give nothing.
bool FindOwner(const std::vector<std::string>& names, const Leftover& leftover,
               std::string& owner) {
    if (leftover.forName.size() < kMaxNameInTemp) {
        for (const std::string& name : names) {
            if (name == leftover.forName) {
                owner = name;
                return true;
            }
        }
        return false;
    }
    int matches = 0;
    for (const std::string& name : names) {
        std::string ignored;
        if (name.size() >= kMaxNameInTemp &&
            name.compare(0, kMaxNameInTemp, leftover.forName) == 0 &&
            !ParseSafeWriteTempName(name, ignored)) {
            owner = name;
            ++matches;
        }
    }
    return matches == 1;
}

bool OwnerStat(int dirFd, const std::string& owner, struct stat& st) {
    return ::fstatat(dirFd, owner.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Writes the copy's bytes back into the file's own inode, so every hard link sees them. The
// file's lock is taken first, waiting for a writer that rewrites it in place to finish, so the
// two never write into one inode at once; the name must still name that inode once it is ours.
bool RestoreInPlace(int dirFd, const Leftover& copy, int copyFd, const std::string& owner) {
    UniqueFd target(::openat(dirFd, owner.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!target || LockFile(target.Get(), true) == FileLockResult::Failed ||
        !NameRefersTo(dirFd, owner, target.Get()) || !NameRefersTo(dirFd, copy.name, copyFd)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    return ::lseek(copyFd, 0, SEEK_SET) == 0 &&
           ReadWholeFile(copyFd, static_cast<uint64_t>(copy.st.st_size), bytes) &&
           OverwriteAll(target.Get(), bytes.data(), bytes.size()) && ::fsync(target.Get()) == 0;
}

// The leftover goes while its lock is held, so no writer can have taken its name meanwhile.
void Remove(int dirFd, const Leftover& leftover, LeftoverCleanup& cleanup) {
    if (::unlinkat(dirFd, leftover.name.c_str(), 0) == 0) {
        cleanup.Removed.push_back(leftover.name);
    } else {
        cleanup.Kept.push_back(leftover.name);
    }
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A leftover is taken only when its lock can be had at once: a live writer holds the lock of
// each of its temporary files from their creation to their end, and the kernel drops it when
// the writer dies. Gives the open, locked leftover, with its state once locked; an empty
// descriptor for one whose writer is alive or that changed meanwhile (passed over without a
// word), and for one on a file system without locks (kept, and said so).
UniqueFd TakeLeftover(int dirFd, Leftover& leftover, LeftoverCleanup& cleanup) {
    // A copy still being made has no read bit; any descriptor takes the lock.
    UniqueFd fd(::openat(dirFd, leftover.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd && errno == EACCES) {
        fd.Reset(::openat(dirFd, leftover.name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    if (!fd) {
        return fd;
    }
    const FileLockResult locked = LockFile(fd.Get(), false);
    if (locked == FileLockResult::Unsupported || locked == FileLockResult::Failed) {
        cleanup.Kept.push_back(leftover.name);
        return UniqueFd();
    }
    if (locked != FileLockResult::Locked || !NameRefersTo(dirFd, leftover.name, fd.Get()) ||
        ::fstat(fd.Get(), &leftover.st) != 0 || !CouldHaveMade(leftover.st)) {
        return UniqueFd();
    }
    return fd;
}

// A copy of a hard-linked file's original: the file has other links than this one, the copy
// has no other name. Anything else is a new content that was never renamed, or an orphan.
void HandleLeftover(int dirFd, const std::vector<std::string>& names, Leftover leftover,
                    LeftoverCleanup& cleanup) {
    const UniqueFd fd = TakeLeftover(dirFd, leftover, cleanup);
    if (!fd) {
        return;
    }
    std::string owner;
    struct stat ownerSt {};
    const bool owned = FindOwner(names, leftover, owner) && OwnerStat(dirFd, owner, ownerSt);
    // A copy that never became complete was made before the file was touched: it only goes.
    const bool complete = (leftover.st.st_mode & S_IRUSR) != 0;
    if (owned && complete && ownerSt.st_nlink > 1 && leftover.st.st_nlink == 1 &&
        !SameInode(ownerSt, leftover.st)) {
        if (!RestoreInPlace(dirFd, leftover, fd.Get(), owner)) {
            cleanup.Kept.push_back(leftover.name);  // the copy may be the only intact one
            return;
        }
        cleanup.Restored.push_back(owner);
    }
    Remove(dirFd, leftover, cleanup);
}

// A second name of a file's original, left by a writer that died before its rename was
// settled: removing it loses nothing. Its lock is the original's own.
bool RemoveSecondName(int dirFd, const std::vector<std::string>& names, Leftover& leftover,
                      LeftoverCleanup& cleanup) {
    std::string owner;
    struct stat ownerSt {};
    if (!FindOwner(names, leftover, owner) || !OwnerStat(dirFd, owner, ownerSt) ||
        !SameInode(ownerSt, leftover.st)) {
        return false;
    }
    const UniqueFd fd = TakeLeftover(dirFd, leftover, cleanup);
    if (fd && SameInode(ownerSt, leftover.st)) {
        Remove(dirFd, leftover, cleanup);
    }
    return true;
}

}  // namespace

LeftoverCleanup CleanSafeWriteLeftovers(const std::string& folder) {
    LeftoverCleanup cleanup;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return cleanup;
    }
    const std::vector<std::string> names = FolderNames(dir.Get());
    std::vector<Leftover> leftovers = FindLeftovers(dir.Get(), names);
    // Second names of an original go first: while one exists, its file counts one link too
    // many and would pass for a hard-linked file.
    std::vector<Leftover> rest;
    for (Leftover& leftover : leftovers) {
        if (!RemoveSecondName(dir.Get(), names, leftover, cleanup)) {
            rest.push_back(std::move(leftover));
        }
    }
    for (Leftover& leftover : rest) {
        HandleLeftover(dir.Get(), names, std::move(leftover), cleanup);
    }
    return cleanup;
}
