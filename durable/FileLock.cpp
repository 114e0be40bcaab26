/*
 * Turns flock's outcomes into four results, and matches a folder entry to an open descriptor by
 * device and inode.
 */
#include "durable/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

FileLockResult LockFile(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
            return FileLockResult::Locked;
        }
        if (errno == EINTR) {
            continue;  // a signal that was caught while waiting
        }
        // Arises only with LOCK_NB, so only when wait is false.
        if (errno == EWOULDBLOCK) {
            return FileLockResult::Busy;
        }
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL
                   ? FileLockResult::Unsupported
                   : FileLockResult::Failed;
    }
}

bool NameRefersTo(int dirFd, const std::string& name, int fd) {
    struct stat named {
    }, open{};
    // A name already gone fails fstatat and gives false, just as another inode does.
    return ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
