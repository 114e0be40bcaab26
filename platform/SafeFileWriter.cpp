#include "platform/SafeFileWriter.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/FileTransfer.h"
#include "platform/GdiObjects.h"
#include "platform/SafeWriteNames.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

namespace {

constexpr int kTempNameAttempts = 100;

using FaultHookFunction = std::function<bool(SafeWriteStep)>;

// One hook for the whole process, so that a hook a test sets also reaches writes made on worker
// threads. Each step takes its own reference under the lock; the hook can then be replaced while
// other threads write, and the one being called stays alive until its call returns.
struct FaultHookSlot {
    std::mutex mutex;
    std::shared_ptr<const FaultHookFunction> hook;
};

FaultHookSlot& FaultHook() {
    static FaultHookSlot slot;
    return slot;
}

bool StepAllowed(SafeWriteStep step) {
    std::shared_ptr<const FaultHookFunction> hook;
    {
        FaultHookSlot& slot = FaultHook();
        std::lock_guard<std::mutex> lock(slot.mutex);
        hook = slot.hook;
    }
    if (hook && !(*hook)(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

// The error of the first step that failed. Clean-up after a failure (removing a temporary
// file, putting an original back) makes system calls of its own, so errno is taken at the
// failing step, not where the failure is finally reported.
struct FailureRecord {
    int error = 0;

    bool Fail() {
        if (error == 0) {
            error = errno != 0 ? errno : EIO;
        }
        return false;
    }
};

// A file-size limit must make a write fail with EFBIG, not end the process. The signal's
// disposition is the process's, set once by whichever thread gets here first.
void IgnoreFileSizeSignal() {
    static const bool ignored = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGXFSZ, &action, nullptr) == 0;
    }();
    (void)ignored;
}

std::string RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter = 0;  // threads may all be naming files at once
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the kernel's random bytes, a name from the process, the time and a counter
        // still differs between attempts; O_EXCL keeps any collision harmless.
        uint64_t seed = static_cast<uint64_t>(::getpid()) * 1000003u +
                        static_cast<uint64_t>(std::time(nullptr)) * 7919u + ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(seed);
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            b ^= static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string suffix;
    for (unsigned char b : bytes) {
        suffix.push_back(kChars[b % (sizeof kChars - 1)]);
    }
    return suffix;
}

std::string TempNameFor(const std::string& name) {
    return SafeWriteTempName(name, RandomSuffix());
}

// A temporary file of ours in the target's folder. It is removed when the object goes away
// unless Disown() says the name now belongs to something else or must stay.
class TempFile {
public:
    explicit TempFile(int dirFd) : dirFd_(dirFd) {}
    ~TempFile() {
        fd_.Reset();
        if (!name_.empty()) {
            ::unlinkat(dirFd_, name_.c_str(), 0);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates a new file exclusively; an existing entry or a link is never opened.
    bool Create(const std::string& forName, mode_t mode) {
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            std::string candidate = TempNameFor(forName);
            int fd =
                ::openat(dirFd_, candidate.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                fd_.Reset(fd);
                name_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // Gives the original's content a second name, so a rename over it can be undone.
    bool LinkTo(const std::string& existing) {
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            std::string candidate = TempNameFor(existing);
            if (::linkat(dirFd_, existing.c_str(), dirFd_, candidate.c_str(), 0) == 0) {
                name_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // Closes the file, reporting what close reports (a late write error on some systems).
    bool Close() { return ::close(fd_.Release()) == 0; }

    int Fd() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    bool Exists() const { return !name_.empty(); }
    void Disown() { name_.clear(); }

private:
    int dirFd_;
    UniqueFd fd_;
    std::string name_;
};

// Some file systems cannot flush a folder and say so with EINVAL; nothing more can be done
// there, and the rename itself has already succeeded.
bool FlushFolder(int dirFd) {
    return ::fsync(dirFd) == 0 || errno == EINVAL;
}

// The temporary file takes the original's owner (where this process may give it away) and
// permission bits. The owner goes first: changing it clears set-user and set-group bits.
bool CopyOwnerAndMode(int fd, const struct stat& original) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return false;
    }
    if ((now.st_uid != original.st_uid || now.st_gid != original.st_gid) &&
        ::fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM && errno != EINVAL) {
        return false;
    }
    const mode_t wanted = original.st_mode & 07777;
    return ::fstat(fd, &now) == 0 && ((now.st_mode & 07777) == wanted || ::fchmod(fd, wanted) == 0);
}

// Where the bytes end up: the folder and name of the file itself, after following a link
// given as the path.
struct Target {
    std::string folder;
    std::string name;
};

void SplitPath(const std::string& path, Target& target) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        target.folder = ".";
        target.name = path;
    } else {
        target.folder = slash == 0 ? "/" : path.substr(0, slash);
        target.name = path.substr(slash + 1);
    }
}

bool ResolveTarget(const std::string& path, Target& target) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link stays as it is; its final destination gets the new content. A link whose
        // destination is missing is refused rather than guessed at.
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
        if (!real) {
            return false;
        }
        SplitPath(real.get(), target);
    } else {
        SplitPath(path, target);
    }
    return !target.name.empty();
}

// Read-only means no write bit for the owner, or no write access for this process; both are
// respected even by root, who could otherwise replace anything.
bool IsReadOnly(int dirFd, const std::string& name, const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0 || ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0;
}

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
RenameResult ReplaceByRename(int dirFd, const std::string& name, const struct stat* original,
                             const uint8_t* data, size_t size, const SafeWriteOptions& options,
                             FailureRecord& failure) {
    TempFile temp(dirFd);
    if (!StepAllowed(SafeWriteStep::CreateTemp) || !temp.Create(name, 0666)) {
        return KeptAfter(failure);
    }
    if (original && !CopyOwnerAndMode(temp.Fd(), *original)) {
        return KeptAfter(failure);
    }
    if (!StepAllowed(SafeWriteStep::Write) || !WriteAll(temp.Fd(), data, size)) {
        return KeptAfter(failure);
    }
    if (!StepAllowed(SafeWriteStep::FlushFile) || ::fsync(temp.Fd()) != 0 || !temp.Close()) {
        return KeptAfter(failure);
    }
    // A second name for the original lets a failed folder flush put it back. File systems
    // without hard links go without; there a rename that happened cannot be taken back. A
    // caller that flushes the folder later has nothing to undo here.
    TempFile backup(dirFd);
    if (original && !options.DeferFolderFlush) {
        backup.LinkTo(name);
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

// A file with several hard links must stay one file, so its own inode is rewritten. A copy of
// the original is made durable beside it first and removed once the new content is on disk.
bool RewriteInPlace(int dirFd, const std::string& name, const struct stat& original,
                    const uint8_t* data, size_t size, FailureRecord& failure) {
    UniqueFd file(
        ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        return failure.Fail();
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != original.st_dev ||
        st.st_ino != original.st_ino) {
        errno = EBUSY;  // the file was replaced while we looked at it
        return failure.Fail();
    }
    std::vector<uint8_t> saved;
    if (!ReadWholeFile(file.Get(), static_cast<uint64_t>(st.st_size), saved)) {
        return failure.Fail();
    }
    TempFile backup(dirFd);
    if (!StepAllowed(SafeWriteStep::CreateTemp) || !backup.Create(name, 0600) ||
        !StepAllowed(SafeWriteStep::Write) || !WriteAll(backup.Fd(), saved.data(), saved.size()) ||
        !StepAllowed(SafeWriteStep::FlushFile) || ::fsync(backup.Fd()) != 0 ||
        !StepAllowed(SafeWriteStep::FlushFolder) || !FlushFolder(dirFd)) {
        return failure.Fail();
    }
    if (StepAllowed(SafeWriteStep::Write) && OverwriteAll(file.Get(), data, size) &&
        StepAllowed(SafeWriteStep::FlushFile) && ::fsync(file.Get()) == 0) {
        return true;
    }
    failure.Fail();
    if (!OverwriteAll(file.Get(), saved.data(), saved.size()) || ::fsync(file.Get()) != 0) {
        backup.Disown();  // the copy beside it is now the only intact one
    }
    return false;
}

SafeWriteResult Refused(SafeWriteRefusal refusal) {
    SafeWriteResult result;
    result.Refusal = refusal;
    return result;
}

SafeWriteResult Outcome(bool written, const FailureRecord& failure, const Target& target) {
    SafeWriteResult result;
    result.Written = written;
    result.Error = written ? 0 : failure.error;
    result.Folder = target.folder;
    return result;
}

SafeWriteResult Outcome(RenameResult renamed, const FailureRecord& failure, const Target& target) {
    SafeWriteResult result = Outcome(renamed != RenameResult::Kept, failure, target);
    if (renamed == RenameResult::ReplacedFolderNotFlushed) {
        result.FolderFlushError = failure.error;
    }
    return result;
}

}  // namespace

void SetSafeWriteFaultHook(std::function<bool(SafeWriteStep)> hook) {
    auto shared = hook ? std::make_shared<const FaultHookFunction>(std::move(hook)) : nullptr;
    FaultHookSlot& slot = FaultHook();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.hook.swap(shared);  // the old hook goes when the lock is given back
}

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
        return Outcome(
            ReplaceByRename(dir.Get(), target.name, nullptr, data, size, options, failure), failure,
            target);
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
        return Outcome(RewriteInPlace(dir.Get(), target.name, st, data, size, failure), failure,
                       target);
    }
    return Outcome(ReplaceByRename(dir.Get(), target.name, &st, data, size, options, failure),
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
