#include "durable/SafeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/SystemError.h"
#include "core/UniqueFd.h"
#include "durable/CheckedExchange.h"
#include "durable/FileTransfer.h"
#include "durable/SafeWriteSteps.h"

using namespace safewrite;

namespace {

// What a replacement by rename came to.
enum class RenameResult {
    // The original (or, for a new file, nothing) is in place; the failure says why.
    Kept,
    // The new content has the name, and the folder was flushed or is left to the caller.
    Replaced,
    // The new content has the name, complete, but the folder could not be flushed and the
    // original could not be put back: a crash may still undo the rename. The failure holds
    // the flush's error.
    ReplacedFolderNotFlushed,
};

// Records the error of the step that just failed.
RenameResult KeptAfter(FailureRecord& failure) {
    failure.Fail();
    return RenameResult::Kept;
}

// After a swap whose folder flush failed, the original takes its name back; a file that did
// not exist before is removed again. Where neither can be done, the new content stays.
RenameResult UndoUnflushedRename(int dirFd, const std::string& name, TempFile& temp,
                                 const Exchange* swap) {
    if (swap) {
        if (!swap->swapped || !SwapBack(dirFd, temp.Name(), name)) {
            return RenameResult::ReplacedFolderNotFlushed;
        }
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        return RenameResult::ReplacedFolderNotFlushed;
    }
    FlushFolder(dirFd);
    return RenameResult::Kept;
}

// Gives the new content the name: over the original when it is still the file expected, or
// into a free name. The temporary file's name then holds the original, or nothing.
RenameResult PutInPlace(int dirFd, const std::string& name, const FileIdentity* expected,
                        TempFile& temp, Exchange& swap, FailureRecord& failure) {
    ExchangeResult done;
    if (expected) {
        swap = ExchangeIfUnchanged(dirFd, temp.Name(), name, *expected);
        done = swap.result;
        if (swap.otherUnderTemp) {
            temp.Disown();  // another writer's file: never removed
        }
    } else {
        done = RenameToFreeName(dirFd, temp.Name(), name);
    }
    if (done == ExchangeResult::Changed || done == ExchangeResult::NotRegularFile) {
        failure.Refuse(done == ExchangeResult::Changed ? SafeWriteRefusal::Changed
                                                       : SafeWriteRefusal::NotRegularFile);
        return RenameResult::Kept;
    }
    if (done == ExchangeResult::Failed) {
        return KeptAfter(failure);
    }
    if (!expected || !swap.swapped) {
        temp.Disown();  // the name is gone with the rename
    }
    return RenameResult::Replaced;
}

// The usual way: a complete new file takes the original's name in one step. expected is the
// original's identity (or null when there was none); the original, swapped out, goes when
// the temporary file does, unless it has to take its name back.
RenameResult ReplaceByRename(int dirFd, const std::string& folder, const std::string& name,
                             const struct stat* original, const FileIdentity* expected,
                             const uint8_t* data, size_t size, const SafeWriteOptions& options,
                             FailureRecord& failure) {
    TempFile temp(dirFd, folder);
    if (!StepAllowed(SafeWriteStep::CreateTemp) || !temp.Create(name, 0666)) {
        return KeptAfter(failure);
    }
    if (original && !CopyOwnerAndMode(temp.Fd(), *original)) {
        return KeptAfter(failure);
    }
    if (!StepAllowed(SafeWriteStep::Write) || !WriteAll(temp.Fd(), data, size)) {
        return KeptAfter(failure);
    }
    // The file stays open, and so locked, until it has its target's name: closed before, it
    // could pass for an abandoned leftover with a clean-up in another process. A late write
    // error that only close would report shows in fsync first.
    if (!StepAllowed(SafeWriteStep::FlushFile) || ::fsync(temp.Fd()) != 0) {
        return KeptAfter(failure);
    }
    if (!StepAllowed(SafeWriteStep::Rename)) {
        return KeptAfter(failure);
    }
    Exchange swap;
    const RenameResult put = PutInPlace(dirFd, name, expected, temp, swap, failure);
    if (put != RenameResult::Replaced) {
        return put;
    }
    if (options.DeferFolderFlush ||
        (StepAllowed(SafeWriteStep::FlushFolder) && FlushFolder(dirFd))) {
        temp.Remove();  // the original, swapped out, while its lock is still held
        return RenameResult::Replaced;
    }
    failure.Fail();
    return UndoUnflushedRename(dirFd, name, temp, expected ? &swap : nullptr);
}

SafeWriteResult Outcome(RenameResult renamed, const FailureRecord& failure, const Target& target) {
    SafeWriteResult result = safewrite::Outcome(renamed != RenameResult::Kept, failure, target);
    if (renamed == RenameResult::ReplacedFolderNotFlushed) {
        result.FolderFlushError = failure.error;
    }
    return result;
}

}  // namespace

SafeWriteResult ReplaceFile(const std::string& path, const uint8_t* data, size_t size,
                            const SafeWriteOptions& options) {
    IgnoreFileSizeSignal();
    if (path.empty() || (!data && size > 0)) {
        return Refused(SafeWriteRefusal::BadArguments);
    }
    Target target;
    if (!ResolveTarget(path, target)) {
        return Refused(SafeWriteRefusal::BrokenLink);
    }
    FailureRecord failure;
    UniqueFd dir(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        failure.Fail();
        return Outcome(false, failure, target);
    }
    struct stat st {};
    if (::fstatat(dir.Get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            failure.Fail();
            return Outcome(false, failure, target);
        }
        if (!StillAsRead(options, nullptr, failure)) {
            return Outcome(false, failure, target);  // the file read is gone
        }
        return Outcome(ReplaceByRename(dir.Get(), target.folder, target.name, nullptr, nullptr,
                                       data, size, options, failure),
                       failure, target);
    }
    // FIFOs, devices, sockets and folders are never written; a link here means the path
    // changed under us.
    if (!S_ISREG(st.st_mode)) {
        return Refused(SafeWriteRefusal::NotRegularFile);
    }
    if (IsReadOnly(dir.Get(), target.name, st)) {
        return Refused(SafeWriteRefusal::ReadOnly);
    }
    if (!StillAsRead(options, &st, failure)) {
        return Outcome(false, failure, target);
    }
    if (st.st_nlink > 1) {
        return Outcome(RewriteInPlace(dir.Get(), target, st, options.Replaces, data, size, failure),
                       failure, target);
    }
    const FileIdentity expected = options.Replaces.Known ? options.Replaces : IdentityOf(st);
    return Outcome(ReplaceByRename(dir.Get(), target.folder, target.name, &st, &expected, data,
                                   size, options, failure),
                   failure, target);
}

bool ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size) {
    return ReplaceFile(path, data, size).Written;
}

bool FlushFolderAt(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && FlushFolder(dir.Get());
}

std::string DescribeSafeWrite(const SafeWriteResult& result) {
    switch (result.Refusal) {
        case SafeWriteRefusal::ReadOnly:
            return "read-only file";
        case SafeWriteRefusal::NotRegularFile:
            return "not a regular file";
        case SafeWriteRefusal::BrokenLink:
            return "symbolic link to a missing file";
        case SafeWriteRefusal::BadArguments:
            return "nothing to write";
        case SafeWriteRefusal::Changed:
            return "changed while being fixed";
        case SafeWriteRefusal::None:
            break;
    }
    return result.Written ? "written" : SystemErrorText(result.Error);
}
