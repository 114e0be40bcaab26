#include "durable/SafeWriteSteps.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "durable/FileLock.h"
#include "durable/FileTransfer.h"
#include "durable/RewriteJournal.h"
#include "durable/SafeWriteNames.h"
#include "durable/SafeWriteRegistry.h"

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

void SplitPath(const std::string& path, safewrite::Target& target) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        target.folder = ".";
        target.name = path;
    } else {
        target.folder = slash == 0 ? "/" : path.substr(0, slash);
        target.name = path.substr(slash + 1);
    }
}

}  // namespace

void SetSafeWriteFaultHook(std::function<bool(SafeWriteStep)> hook) {
    auto shared = hook ? std::make_shared<const FaultHookFunction>(std::move(hook)) : nullptr;
    FaultHookSlot& slot = FaultHook();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.hook.swap(shared);  // the old hook goes when the lock is given back
}

namespace safewrite {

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

bool FailureRecord::Fail() {
    if (error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    return false;
}

bool FailureRecord::Refuse(SafeWriteRefusal why) {
    if (refusal == SafeWriteRefusal::None) {
        refusal = why;
    }
    return false;
}

bool StillAsRead(const SafeWriteOptions& options, const struct stat* found,
                 FailureRecord& failure) {
    if (options.Replaces.Known && (!found || !StillTheFileRead(options.Replaces, *found))) {
        return failure.FailChanged();
    }
    return true;
}

// The signal's disposition is the process's, set once by whichever thread gets here first.
void IgnoreFileSizeSignal() {
    static const bool ignored = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGXFSZ, &action, nullptr) == 0;
    }();
    (void)ignored;
}

TempFile::~TempFile() {
    // The name goes while the lock is still held: a clean-up in another process that found it
    // unlocked could otherwise take it for a leftover and act on it.
    RemoveName();
    fd_.Reset();
}

void TempFile::RemoveName() {
    if (!name_.empty()) {
        ::unlinkat(dirFd_, name_.c_str(), 0);
        ForgetRecordedFile(folder_, name_);
        name_.clear();
    }
}

void TempFile::Disown() {
    if (!name_.empty()) {
        ForgetRecordedFile(folder_, name_);
        name_.clear();
    }
}

// A clean-up in another process may have found the new name before it was locked. It holds
// the lock then, or has removed the name: either way the name is given up. Without flock on
// this file system the file stays unlocked, as files there always were.
bool TempFile::LockNew(const std::string& candidate) {
    const FileLockResult locked = LockFile(fd_.Get(), false);
    if (locked == FileLockResult::Locked || locked == FileLockResult::Unsupported) {
        if (NameRefersTo(dirFd_, candidate, fd_.Get())) {
            return true;
        }
        ForgetRecordedFile(folder_, candidate);
        return false;
    }
    if (NameRefersTo(dirFd_, candidate, fd_.Get())) {
        ::unlinkat(dirFd_, candidate.c_str(), 0);
    }
    ForgetRecordedFile(folder_, candidate);
    return false;
}

bool TempFile::Create(const std::string& forName, mode_t mode) {
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string candidate = TempNameFor(forName);
        const int fd = CreateRecordedFile(dirFd_, folder_, candidate, mode);
        if (fd < 0) {
            if (errno != EEXIST) {
                return false;
            }
            continue;
        }
        fd_.Reset(fd);
        if (LockNew(candidate)) {
            name_ = std::move(candidate);
            return true;
        }
        fd_.Reset();
    }
    errno = EEXIST;
    return false;
}

bool FlushFolder(int dirFd) {
    return ::fsync(dirFd) == 0 || errno == EINVAL;
}

// The owner goes first: changing it clears set-user and set-group bits.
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

bool ResolveTarget(const std::string& path, Target& target) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link stays as it is; its final destination gets the new content.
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

bool IsReadOnly(int dirFd, const std::string& name, const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0 || ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0;
}

namespace {

// The file itself, open and locked for the rewrite: the name must still name the inode that
// was looked at, once the lock (which another writer of the same inode may hold) is ours.
bool OpenLockedForRewrite(int dirFd, const std::string& name, const struct stat& found,
                          const FileIdentity& read, UniqueFd& file, FailureRecord& failure) {
    file.Reset(
        ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        return failure.Fail();
    }
    if (LockFile(file.Get(), true) == FileLockResult::Failed) {
        return failure.Fail();
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        return failure.Fail();
    }
    // Checked once the lock is ours and before the first write: a writer of ours that got
    // there first has changed the times, and so has any other program's save.
    if (read.Known && (!StillTheFileRead(read, st) || !NameRefersTo(dirFd, name, file.Get()))) {
        return failure.FailChanged();
    }
    if (!S_ISREG(st.st_mode) || st.st_dev != found.st_dev || st.st_ino != found.st_ino ||
        !NameRefersTo(dirFd, name, file.Get())) {
        errno = EBUSY;  // the file was replaced while we looked at it
        return failure.Fail();
    }
    return true;
}

// The paths in the entry are absolute, so any process can follow them.
void RecordRewrite(const Target& target, const struct stat& st, const TempFile& copy,
                   RewriteRecord& record) {
    std::unique_ptr<char, decltype(&std::free)> folder(::realpath(target.folder.c_str(), nullptr),
                                                       &std::free);
    if (!folder) {
        return;
    }
    const std::string base = std::string(folder.get()) == "/" ? "" : folder.get();
    record.Record(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  base + "/" + target.name, base + "/" + copy.Name());
}

}  // namespace

bool RewriteInPlace(int dirFd, const Target& target, const struct stat& found,
                    const FileIdentity& read, const uint8_t* data, size_t size,
                    FailureRecord& failure) {
    UniqueFd file;
    if (!OpenLockedForRewrite(dirFd, target.name, found, read, file, failure)) {
        return false;
    }
    struct stat st {};
    std::vector<uint8_t> saved;
    if (::fstat(file.Get(), &st) != 0 ||
        !ReadWholeFile(file.Get(), static_cast<uint64_t>(st.st_size), saved)) {
        return failure.Fail();
    }
    // The copy is made without a read bit and gets it once it is complete on disk: a clean-up
    // after a crash restores only from a complete copy (SafeWriteLeftovers.h); before that
    // moment the file itself was never touched.
    TempFile backup(dirFd, target.folder);
    if (!StepAllowed(SafeWriteStep::CreateTemp) || !backup.Create(target.name, kCopyInProgress) ||
        !StepAllowed(SafeWriteStep::Write) || !WriteAll(backup.Fd(), saved.data(), saved.size()) ||
        !StepAllowed(SafeWriteStep::FlushFile) || ::fsync(backup.Fd()) != 0 ||
        ::fchmod(backup.Fd(), kCopyComplete) != 0 || ::fsync(backup.Fd()) != 0 ||
        !StepAllowed(SafeWriteStep::FlushFolder) || !FlushFolder(dirFd)) {
        return failure.Fail();
    }
    // Looked at again just before the first write: a program that saved over the file in
    // place while the copy was made keeps its save. (Another program's write that starts
    // after this look is not kept out: only writers of ours take the lock.)
    struct stat now {};
    if (read.Known && (::fstat(file.Get(), &now) != 0 || !StillTheFileRead(read, now))) {
        return failure.FailChanged();
    }
    // Recorded in the user's journal, so that a run over any of the file's names puts it back
    // should this process die while it writes.
    RewriteRecord record;
    RecordRewrite(target, st, backup, record);
    // A run that is told to end at once waits for this to finish, so it never leaves the file
    // half-written; its copy goes afterwards.
    const auto guard = GuardInPlaceRewrite();
    if (StepAllowed(SafeWriteStep::Write) && OverwriteAll(file.Get(), data, size) &&
        StepAllowed(SafeWriteStep::FlushFile) && ::fsync(file.Get()) == 0) {
        backup.Remove();  // before the entry: an entry whose copy is gone is settled
        return true;
    }
    failure.Fail();
    if (!OverwriteAll(file.Get(), saved.data(), saved.size()) || ::fsync(file.Get()) != 0) {
        backup.Disown();  // the copy beside it is now the only intact one
        record.Keep();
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
    const bool refused = failure.refusal != SafeWriteRefusal::None;
    result.Error = written || refused ? 0 : failure.error;
    if (!written) {
        result.Refusal = failure.refusal;
    }
    result.Folder = target.folder;
    return result;
}

}  // namespace safewrite
