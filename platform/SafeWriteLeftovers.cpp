#include "platform/SafeWriteLeftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/FileSystem.h"
#include "platform/FileTransfer.h"
#include "platform/SafeWriteNames.h"
#include "platform/UniqueFd.h"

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

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    TFolderEnumerator enumerator;
    TSearchRec rec;
    if (enumerator.FindFirst(folder, rec)) {
        do {
            names.push_back(rec.Name);
        } while (enumerator.FindNext(rec));
    }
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

// Writes the copy's bytes back into the file's own inode, so every hard link sees them.
bool RestoreInPlace(int dirFd, const Leftover& copy, const std::string& owner) {
    UniqueFd source(::openat(dirFd, copy.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd target(::openat(dirFd, owner.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::vector<uint8_t> bytes;
    return source && target &&
           ReadWholeFile(source.Get(), static_cast<uint64_t>(copy.st.st_size), bytes) &&
           OverwriteAll(target.Get(), bytes.data(), bytes.size()) && ::fsync(target.Get()) == 0;
}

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

// A copy of a hard-linked file's original: the file has other links than this one, the copy
// has no other name. Anything else is a new content that was never renamed, or an orphan.
void HandleLeftover(int dirFd, const std::vector<std::string>& names, const Leftover& leftover,
                    LeftoverCleanup& cleanup) {
    std::string owner;
    struct stat ownerSt {};
    const bool owned = FindOwner(names, leftover, owner) && OwnerStat(dirFd, owner, ownerSt);
    if (owned && ownerSt.st_nlink > 1 && leftover.st.st_nlink == 1 &&
        !SameInode(ownerSt, leftover.st)) {
        if (!RestoreInPlace(dirFd, leftover, owner)) {
            cleanup.Kept.push_back(leftover.name);  // the copy may be the only intact one
            return;
        }
        cleanup.Restored.push_back(owner);
    }
    Remove(dirFd, leftover, cleanup);
}

}  // namespace

LeftoverCleanup CleanSafeWriteLeftovers(const std::string& folder) {
    LeftoverCleanup cleanup;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return cleanup;
    }
    const std::vector<std::string> names = FolderNames(folder);
    std::vector<Leftover> leftovers = FindLeftovers(dir.Get(), names);
    // Second names of an original go first: while one exists, its file counts one link too
    // many and would pass for a hard-linked file.
    std::vector<Leftover> rest;
    for (Leftover& leftover : leftovers) {
        std::string owner;
        struct stat ownerSt {};
        if (FindOwner(names, leftover, owner) && OwnerStat(dir.Get(), owner, ownerSt) &&
            SameInode(ownerSt, leftover.st)) {
            Remove(dir.Get(), leftover, cleanup);
        } else {
            rest.push_back(std::move(leftover));
        }
    }
    for (const Leftover& leftover : rest) {
        struct stat now {};
        if (::fstatat(dir.Get(), leftover.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
            Leftover current = leftover;
            current.st = now;
            HandleLeftover(dir.Get(), names, current, cleanup);
        }
    }
    return cleanup;
}
