#include "durable/CheckedExchange.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "durable/FileLock.h"

namespace safewrite {

namespace {

// A rename does not touch the file's size or modification time, but it does set its change
// time: after the swap only the first three can still be compared.
bool SameContentState(const FileIdentity& read, const struct stat& st) {
    FileIdentity now = IdentityOf(st);
    now.ChangedSeconds = read.ChangedSeconds;
    now.ChangedNanoseconds = read.ChangedNanoseconds;
    return S_ISREG(st.st_mode) && now == read;
}

bool SwapRefused(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Any descriptor takes the lock; a file without a read bit is opened for writing.
UniqueFd OpenToLock(int dirFd, const std::string& name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | kFlags));
    if (!fd && errno == EACCES) {
        fd.Reset(::openat(dirFd, name.c_str(), O_WRONLY | kFlags));
    }
    return fd;
}

Exchange Changed(Exchange exchange) {
    exchange.result = ExchangeResult::Changed;
    return exchange;
}

}  // namespace

ExchangeResult RenameToFreeName(int dirFd, const std::string& tempName, const std::string& name) {
    if (::renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) {
        return ExchangeResult::Replaced;
    }
    if (errno == EEXIST) {
        return ExchangeResult::Changed;
    }
    if (!SwapRefused(errno)) {
        return ExchangeResult::Failed;
    }
    // Without the flag, a file made there between this look and the rename is replaced.
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return ExchangeResult::Changed;
    }
    return ::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) == 0 ? ExchangeResult::Replaced
                                                                         : ExchangeResult::Failed;
}

bool SwapBack(int dirFd, const std::string& tempName, const std::string& name) {
    return ::renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) == 0;
}

Exchange ExchangeIfUnchanged(int dirFd, const std::string& tempName, const std::string& name,
                             const FileIdentity& read) {
    Exchange exchange;
    // Looked at without opening first: a device put there must not be opened at all.
    UniqueFd looked(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat before {};
    if (!looked) {
        return errno == ENOENT ? Changed(std::move(exchange)) : std::move(exchange);
    }
    if (::fstat(looked.Get(), &before) != 0) {
        return exchange;
    }
    if (!S_ISREG(before.st_mode)) {
        exchange.result = ExchangeResult::NotRegularFile;
        return exchange;
    }
    // Once swapped out, the original has a temporary name: its lock tells a clean-up in
    // another process that its writer is alive. Taking it also waits for a writer of ours that
    // rewrites the file in place.
    exchange.replaced = OpenToLock(dirFd, name);
    if (!exchange.replaced || LockFile(exchange.replaced.Get(), true) == FileLockResult::Failed ||
        ::fstat(exchange.replaced.Get(), &before) != 0) {
        return errno == ENOENT ? Changed(std::move(exchange)) : std::move(exchange);
    }
    if (!StillTheFileRead(read, before) || !NameRefersTo(dirFd, name, exchange.replaced.Get())) {
        return Changed(std::move(exchange));
    }
    if (::renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            return Changed(std::move(exchange));  // the name went since it was looked at
        }
        if (!SwapRefused(errno)) {
            return exchange;
        }
        if (!NameRefersTo(dirFd, name, exchange.replaced.Get())) {
            return Changed(std::move(exchange));
        }
        if (::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) {
            return exchange;
        }
        exchange.result = ExchangeResult::Replaced;
        return exchange;
    }
    // What was swapped out must be the file read, still as it was read; anything else (a save
    // that landed between the look above and the swap) goes back under its name at once.
    struct stat out {};
    if (::fstatat(dirFd, tempName.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
        out.st_dev == before.st_dev && out.st_ino == before.st_ino && SameContentState(read, out)) {
        exchange.result = ExchangeResult::Replaced;
        exchange.swapped = true;
        return exchange;
    }
    if (SwapBack(dirFd, tempName, name)) {
        return Changed(std::move(exchange));
    }
    // The other file then takes its name back over the new one, which goes.
    if (::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) == 0) {
        return Changed(std::move(exchange));
    }
    exchange.otherUnderTemp = true;
    return exchange;
}

}  // namespace safewrite
