#include "platform/SafeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileTransfer.h"
#include "platform/SafeWriteSteps.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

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

// After a rename whose folder flush failed: the original is put back through its second name
// when it has one, and a file that did not exist before is removed again. Where neither can be
// done, the new content stays.
RenameResult UndoUnflushedRename(int dirFd, const std::string& name, const struct stat* original,
                                 TempFile& backup) {
    if (backup.Exists()) {
        if (::renameat(dirFd, backup.Name().c_str(), dirFd, name.c_str()) != 0) {
            return RenameResult::ReplacedFolderNotFlushed;
        }
        backup.Disown();
    } else if (!original) {
        ::unlinkat(dirFd, name.c_str(), 0);
    } else {
        return RenameResult::ReplacedFolderNotFlushed;
    }
    FlushFolder(dirFd);
    return RenameResult::Kept;
}

// The usual way: a complete new file takes the original's name in one rename.
RenameResult ReplaceByRename(int dirFd, const std::string& folder, const std::string& name,
                             const struct stat* original, const uint8_t* data, size_t size,
                             const SafeWriteOptions& options, FailureRecord& failure) {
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
    // A second name for the original lets a failed folder flush put it back. File systems
    // without hard links go without; there a rename that happened cannot be taken back. A
    // caller that flushes the folder later has nothing to undo here.
    TempFile backup(dirFd, folder);
    if (original && !options.DeferFolderFlush && !backup.LinkTo(name) && errno == EBUSY) {
        return KeptAfter(failure);  // another writer replaced the file meanwhile
    }
    if (!StepAllowed(SafeWriteStep::Rename) ||
        ::renameat(dirFd, temp.Name().c_str(), dirFd, name.c_str()) != 0) {
        return KeptAfter(failure);
    }
    temp.Disown();
    if (options.DeferFolderFlush ||
        (StepAllowed(SafeWriteStep::FlushFolder) && FlushFolder(dirFd))) {
        return RenameResult::Replaced;
    }
    failure.Fail();
    return UndoUnflushedRename(dirFd, name, original, backup);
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
        return Outcome(ReplaceByRename(dir.Get(), target.folder, target.name, nullptr, data, size,
                                       options, failure),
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
    if (st.st_nlink > 1) {
        return Outcome(RewriteInPlace(dir.Get(), target, st, data, size, failure), failure, target);
    }
    return Outcome(
        ReplaceByRename(dir.Get(), target.folder, target.name, &st, data, size, options, failure),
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
        case SafeWriteRefusal::None:
            break;
    }
    return result.Written ? "written" : SystemErrorText(result.Error);
}
