// The pieces the safe writer's two ways of replacing a file share: the one-call replacement
// (SafeFileWriter.h) and the staged one, whose files are made durable and renamed in batches
// (StagedReplacement.h). Internal to the platform library.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/UniqueFd.h"
#include "durable/FileIdentity.h"
#include "durable/SafeFileWriter.h"

namespace safewrite {

// Calls the process's fault hook; false (with errno EIO) when the hook refuses the step.
bool StepAllowed(SafeWriteStep step);

// The error of the first step that failed. Clean-up after a failure (removing a temporary
// file, putting an original back) makes system calls of its own, so errno is taken at the
// failing step, not where the failure is finally reported.
// A write also ends early, without an error, when the file to be replaced turns out to be no
// longer the one that was read (FileIdentity.h), or no longer a regular file at all.
struct FailureRecord {
    int error = 0;
    SafeWriteRefusal refusal = SafeWriteRefusal::None;

    bool Fail();
    bool Refuse(SafeWriteRefusal why);
    bool FailChanged() { return Refuse(SafeWriteRefusal::Changed); }
};

// A file-size limit must make a write fail with EFBIG, not end the process.
void IgnoreFileSizeSignal();

// A temporary file of ours in the target's folder, locked (flock) from its creation until it
// is removed or has been renamed over its target, and recorded for a process that ends at
// once (SafeWriteRegistry.h). It is removed, while still locked, when the object goes away
// unless Disown() says the name now belongs to something else or must stay. One thread uses
// an object at a time.
class TempFile {
public:
    TempFile(int dirFd, std::string folder) : dirFd_(dirFd), folder_(std::move(folder)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates a new file exclusively and locks it; an existing entry or a link is never
    // opened. A name a clean-up took between its creation and the lock is given up for
    // another.
    bool Create(const std::string& forName, mode_t mode);

    int Fd() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    bool Exists() const { return !name_.empty(); }
    // The name is no longer ours to remove (renamed, or kept on purpose); the lock stays
    // until the object goes away.
    void Disown();
    // Removes the name now, whatever file it holds (after a swap, the original it replaced).
    void Remove() { RemoveName(); }

private:
    bool LockNew(const std::string& candidate);
    void RemoveName();

    int dirFd_;
    std::string folder_;
    UniqueFd fd_;
    std::string name_;
};

// Some file systems cannot flush a folder and say so with EINVAL; nothing more can be done
// there, and the rename itself has already succeeded.
bool FlushFolder(int dirFd);

// The temporary file takes the original's owner (where this process may give it away) and
// permission bits.
bool CopyOwnerAndMode(int fd, const struct stat& original);

// Where the bytes end up: the folder and name of the file itself, after following a link
// given as the path.
struct Target {
    std::string folder;
    std::string name;
};

// False for a link whose destination is missing, which is refused rather than guessed at.
bool ResolveTarget(const std::string& path, Target& target);

// Read-only means no write bit for the owner, or no write access for this process; both are
// respected even by root, who could otherwise replace anything.
bool IsReadOnly(int dirFd, const std::string& name, const struct stat& st);

// False (with failure.changed) when the caller read a file and the name no longer holds it as
// it was read, or holds nothing; found is what the name holds, when found is set.
bool StillAsRead(const SafeWriteOptions& options, const struct stat* found, FailureRecord& failure);

// A file with several hard links must stay one file, so its own inode is rewritten, under its
// lock for the whole rewrite, once it is known to be still the file read (or, when the caller
// read nothing, still the inode found). A copy of the original is made durable beside it
// first and removed once the new content is on disk.
bool RewriteInPlace(int dirFd, const Target& target, const struct stat& found,
                    const FileIdentity& read, const uint8_t* data, size_t size,
                    FailureRecord& failure);

SafeWriteResult Refused(SafeWriteRefusal refusal);
SafeWriteResult Outcome(bool written, const FailureRecord& failure, const Target& target);

}  // namespace safewrite
