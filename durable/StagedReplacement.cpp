#include "durable/StagedReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <set>

#include "core/UniqueFd.h"
#include "durable/CheckedExchange.h"
#include "durable/DeferredClose.h"
#include "durable/FileTransfer.h"
#include "durable/SafeWriteSteps.h"

using namespace safewrite;

struct StagedReplacement::State {
    UniqueFd dir;  // declared before the temporary file, which uses it until it goes
    Target target;
    std::unique_ptr<TempFile> temp;
    SafeWriteResult result;
    FailureRecord failure;
    uint64_t size = 0;
    // The file to be replaced, as it must still be at the rename; not Known for a new file.
    FileIdentity original;
    dev_t device = 0;
    uint64_t dirOpened = 0;  // when dir was opened, in the order of the process's stagings
    std::vector<std::string> extraFolders;
    bool pending = false;

    // The original stays; the temporary file goes with the error of the failed step.
    void Fail() {
        failure.Fail();
        temp.reset();
        pending = false;
        result = Outcome(false, failure, target);
    }
};

StagedReplacement::StagedReplacement() : state_(std::make_unique<State>()) {}
StagedReplacement::~StagedReplacement() = default;
StagedReplacement::StagedReplacement(StagedReplacement&&) noexcept = default;
StagedReplacement& StagedReplacement::operator=(StagedReplacement&&) noexcept = default;

bool StagedReplacement::Pending() const {
    return state_->pending;
}

const SafeWriteResult& StagedReplacement::Result() const {
    return state_->result;
}

uint64_t StagedReplacement::Size() const {
    return state_->size;
}

void StagedReplacement::AlsoFlushFolder(const std::string& folder) {
    state_->extraFolders.push_back(folder);
}

namespace {

// Write-back of the new content starts now, while the thread goes on with other files; the
// wait for it comes once for the whole batch. Where the call is not supported the barrier
// still writes everything back, only later.
void StartWriteBack(int fd) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool WriteStaged(StagedReplacement::State& state, const struct stat* original, const uint8_t* data,
                 size_t size) {
    state.temp = std::make_unique<TempFile>(state.dir.Get(), state.target.folder);
    TempFile& temp = *state.temp;
    if (!StepAllowed(SafeWriteStep::CreateTemp) || !temp.Create(state.target.name, 0666) ||
        (original && !CopyOwnerAndMode(temp.Fd(), *original)) ||
        !StepAllowed(SafeWriteStep::Write) || !WriteAll(temp.Fd(), data, size)) {
        return false;
    }
    struct stat st {};
    if (::fstat(temp.Fd(), &st) != 0) {
        return false;
    }
    state.device = st.st_dev;
    state.size = size;
    StartWriteBack(temp.Fd());
    return true;
}

// The order in which staged files opened their folders, across threads (see MakeDurable).
std::atomic<uint64_t> foldersOpened{0};

// The barrier: every staged file's data and the inode that holds it reach stable storage
// before any of them is renamed. syncfs writes back every dirty inode of the file system,
// waits for it, and has the file system commit its journal (or log, or transaction) and flush
// the disk's cache; that covers each temporary file's data, size and block allocation at the
// cost of one wait per file system instead of one per file. A write-back error is reported by
// syncfs (Linux 5.8 and later) when it happened after the descriptor given to it was opened:
// the folder opened first among the batch's files on that file system was opened before any
// of their data was written, so no error of theirs can pass unseen. syncfs also writes back
// what other programs left dirty there, and its error may be theirs: on any error each file of
// that file system is flushed on its own, so that a file fails only for its own error.
void MakeDurable(const std::vector<StagedReplacement::State*>& staged) {
    std::map<dev_t, std::vector<StagedReplacement::State*>> byDevice;
    for (StagedReplacement::State* state : staged) {
        if (!StepAllowed(SafeWriteStep::FlushFile)) {
            state->Fail();
            continue;
        }
        byDevice[state->device].push_back(state);
    }
    for (auto& [device, states] : byDevice) {
        const auto first = std::min_element(states.begin(), states.end(), [](auto* a, auto* b) {
            return a->dirOpened < b->dirOpened;
        });
        if (::syncfs((*first)->dir.Get()) == 0) {
            continue;
        }
        for (StagedReplacement::State* state : states) {
            if (::fsync(state->temp->Fd()) != 0) {
                state->Fail();
            }
        }
    }
}

void RenameStaged(StagedReplacement::State& state) {
    if (!state.pending) {
        return;
    }
    TempFile& temp = *state.temp;
    if (!StepAllowed(SafeWriteStep::Rename)) {
        state.Fail();
        return;
    }
    // The file being replaced is held (without opening it for reading or writing) so that
    // removing it does not free it here: freeing waits on some file systems (DeferredClose.h).
    Exchange swap;
    if (state.original.Known) {
        swap = ExchangeIfUnchanged(state.dir.Get(), temp.Name(), state.target.name, state.original);
        if (swap.otherUnderTemp) {
            temp.Disown();  // another writer's file: never removed
        }
    } else {
        swap.result = RenameToFreeName(state.dir.Get(), temp.Name(), state.target.name);
    }
    if (swap.result != ExchangeResult::Replaced) {
        if (swap.result == ExchangeResult::Changed) {
            state.failure.FailChanged();
        } else if (swap.result == ExchangeResult::NotRegularFile) {
            state.failure.Refuse(SafeWriteRefusal::NotRegularFile);
        }
        state.Fail();
        return;
    }
    if (swap.swapped) {
        temp.Remove();  // the original, swapped out
    } else {
        temp.Disown();
    }
    state.pending = false;
    state.result = Outcome(true, state.failure, state.target);
    CloseLater(std::move(swap.replaced));
}

// Each folder once; the error of a folder that could not be flushed, by its path.
std::map<std::string, int> FlushFolders(const std::set<std::string>& folders) {
    std::map<std::string, int> errors;
    for (const std::string& folder : folders) {
        UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir || !StepAllowed(SafeWriteStep::FlushFolder) || !FlushFolder(dir.Get())) {
            errors[folder] = errno != 0 ? errno : EIO;
        }
    }
    return errors;
}

}  // namespace

StagedReplacement StageReplacement(const std::string& path, const uint8_t* data, size_t size,
                                   const FileIdentity& replaces) {
    IgnoreFileSizeSignal();
    StagedReplacement staged;
    StagedReplacement::State& state = *staged.state_;
    if (path.empty() || (!data && size > 0)) {
        state.result = Refused(SafeWriteRefusal::BadArguments);
        return staged;
    }
    if (!ResolveTarget(path, state.target)) {
        state.result = Refused(SafeWriteRefusal::BrokenLink);
        return staged;
    }
    state.dir.Reset(::open(state.target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Counted once open: every write of this file comes after its count, and so after the
    // opening of the folder with the lowest count in any batch it joins.
    state.dirOpened = foldersOpened.fetch_add(1);
    if (!state.dir) {
        state.Fail();
        return staged;
    }
    struct stat st {};
    const bool exists =
        ::fstatat(state.dir.Get(), state.target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        state.Fail();
        return staged;
    }
    SafeWriteOptions checks;
    checks.Replaces = replaces;
    if (exists) {
        state.original = replaces.Known ? replaces : IdentityOf(st);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        state.result = Refused(SafeWriteRefusal::NotRegularFile);
    } else if (exists && IsReadOnly(state.dir.Get(), state.target.name, st)) {
        state.result = Refused(SafeWriteRefusal::ReadOnly);
    } else if (!StillAsRead(checks, exists ? &st : nullptr, state.failure)) {
        state.result = Outcome(false, state.failure, state.target);
    } else if (exists && st.st_nlink > 1) {
        state.result = Outcome(
            RewriteInPlace(state.dir.Get(), state.target, st, replaces, data, size, state.failure),
            state.failure, state.target);
    } else if (WriteStaged(state, exists ? &st : nullptr, data, size)) {
        state.pending = true;
        state.result.Folder = state.target.folder;
    } else {
        state.Fail();
    }
    return staged;
}

void CommitStagedBatch(const std::vector<StagedReplacement*>& batch) {
    std::vector<StagedReplacement::State*> staged;
    for (StagedReplacement* file : batch) {
        if (file->Pending()) {
            staged.push_back(file->state_.get());
        }
    }
    MakeDurable(staged);
    for (StagedReplacement::State* state : staged) {
        RenameStaged(*state);
    }
    std::set<std::string> folders;
    for (StagedReplacement::State* state : staged) {
        if (state->result.Written) {
            folders.insert(state->target.folder);
            folders.insert(state->extraFolders.begin(), state->extraFolders.end());
        }
    }
    const std::map<std::string, int> errors = FlushFolders(folders);
    for (StagedReplacement::State* state : staged) {
        if (!state->result.Written) {
            continue;
        }
        auto failed = errors.find(state->target.folder);
        for (auto it = state->extraFolders.begin();
             failed == errors.end() && it != state->extraFolders.end(); ++it) {
            failed = errors.find(*it);
        }
        if (failed != errors.end()) {
            state->result.FolderFlushError = failed->second;
        }
    }
}
