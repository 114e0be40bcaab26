#include "durable/RewriteJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/UniqueFd.h"
#include "durable/FileLock.h"
#include "durable/FileTransfer.h"
#include "durable/SafeWriteNames.h"
#include "durable/SafeWriteRegistry.h"

namespace {

// An entry: this mark, then the device, the inode, the file's path and the copy's path, each
// ended by a NUL byte (the one byte no path holds).
constexpr std::string_view kMark = "qx-alpha rewrite 1";
constexpr const char* kEntryPrefix = "rewrite-";

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Each folder private, as the settings' folder is.
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

bool FlushFolderAtPath(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && (::fsync(dir.Get()) == 0 || errno == EINVAL);
}

struct Entry {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string filePath;
    std::string copyPath;
};

std::string EntryText(const Entry& entry) {
    std::string text(kMark);
    text.push_back('\0');
    for (const std::string& field : {std::to_string(entry.device), std::to_string(entry.inode),
                                     entry.filePath, entry.copyPath}) {
        text += field;
        text.push_back('\0');
    }
    return text;
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool ParseEntry(const std::vector<uint8_t>& bytes, Entry& entry) {
    std::vector<std::string> fields;
    std::string field;
    for (uint8_t byte : bytes) {
        if (byte == 0) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field.push_back(static_cast<char>(byte));
        }
    }
    if (!field.empty() || fields.size() != 5 || fields[0] != kMark ||
        !ParseNumber(fields[1], entry.device) || !ParseNumber(fields[2], entry.inode) ||
        !IsAbsolute(fields[3]) || !IsAbsolute(fields[4])) {
        return false;
    }
    entry.filePath = fields[3];
    entry.copyPath = fields[4];
    return true;
}

bool Names(const struct stat& st, const Entry& entry) {
    return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == entry.device &&
           static_cast<uint64_t>(st.st_ino) == entry.inode;
}

// The path through which the entry's inode is reached now: its own, or one of the run's.
bool FindFile(const Entry& entry, const std::vector<std::string>& alsoLookAt, std::string& path) {
    struct stat st {};
    if (::stat(entry.filePath.c_str(), &st) == 0 && Names(st, entry)) {
        path = entry.filePath;
        return true;
    }
    for (const std::string& candidate : alsoLookAt) {
        if (::stat(candidate.c_str(), &st) == 0 && Names(st, entry)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// The copy's bytes written back into the file's own inode, under the file's lock (waiting for
// a live writer of it, as the folder's own clean-up does).
bool PutBack(const Entry& entry, const std::string& path, int copyFd, const struct stat& copy) {
    UniqueFd file(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file || LockFile(file.Get(), true) == FileLockResult::Failed ||
        ::fstat(file.Get(), &st) != 0 || !Names(st, entry)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    return ReadWholeFile(copyFd, static_cast<uint64_t>(copy.st_size), bytes) &&
           OverwriteAll(file.Get(), bytes.data(), bytes.size()) && ::fsync(file.Get()) == 0;
}

enum class Replayed { Done, Live, Left };

// One entry, its own lock held: Done when it is settled and may go.
Replayed ReplayEntry(const Entry& entry, const std::vector<std::string>& alsoLookAt,
                     std::string& restored) {
    UniqueFd copy(
        ::open(entry.copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!copy && errno == EACCES) {
        // A copy still being made has no read bit: the file was not touched yet.
        copy.Reset(::open(entry.copyPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    if (!copy) {
        // No copy: the rewrite ended, or the folder's own clean-up put the file back.
        return errno == ENOENT ? Replayed::Done : Replayed::Left;
    }
    const FileLockResult locked = LockFile(copy.Get(), false);
    if (locked == FileLockResult::Busy) {
        return Replayed::Live;
    }
    struct stat st {};
    if (locked == FileLockResult::Failed || ::fstat(copy.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1) {
        return Replayed::Left;
    }
    if ((st.st_mode & S_IRUSR) != 0) {
        std::string path;
        if (!FindFile(entry, alsoLookAt, path) || !PutBack(entry, path, copy.Get(), st)) {
            return Replayed::Left;
        }
        restored = path;
    }
    if (::unlink(entry.copyPath.c_str()) == 0) {
        FlushFolderAtPath(entry.copyPath.substr(0, entry.copyPath.rfind('/')));
    }
    return Replayed::Done;
}

std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* found = ::readdir(dir)) {
        const std::string name = found->d_name;
        if (name.rfind(kEntryPrefix, 0) == 0) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

}  // namespace

std::string RewriteJournalFolder(const std::string& xdgStateHome, const std::string& home) {
    if (IsAbsolute(xdgStateHome)) {
        return xdgStateHome + "/quillarex-alpha/rewrites";
    }
    if (IsAbsolute(home)) {
        return home + "/.local/state/quillarex-alpha/rewrites";
    }
    return {};
}

std::string RewriteJournalFolderFromEnvironment() {
    return RewriteJournalFolder(EnvironmentValue("XDG_STATE_HOME"), EnvironmentValue("HOME"));
}

RewriteRecord::~RewriteRecord() {
    if (fd_ < 0) {
        return;
    }
    if (!name_.empty()) {
        ::unlink((folder_ + "/" + name_).c_str());
        ForgetRecordedFile(folder_, name_);
    }
    ::close(fd_);
}

void RewriteRecord::Keep() {
    if (!name_.empty()) {
        ForgetRecordedFile(folder_, name_);
        name_.clear();
    }
}

bool RewriteRecord::Record(uint64_t device, uint64_t inode, const std::string& filePath,
                           const std::string& copyPath) {
    folder_ = RewriteJournalFolderFromEnvironment();
    if (folder_.empty() || !MakeFolders(folder_)) {
        return false;
    }
    UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return false;
    }
    const Entry entry{device, inode, filePath, copyPath};
    const std::string text = EntryText(entry);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // The copy's name is random already; with the inode it names this rewrite.
        const std::string name = kEntryPrefix + std::to_string(inode) + "-" +
                                 copyPath.substr(copyPath.size() - kTempSuffixLength) +
                                 std::to_string(attempt);
        fd_ = CreateRecordedFile(dir.Get(), folder_, name, 0600);
        if (fd_ >= 0) {
            name_ = name;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (fd_ < 0) {
        return false;
    }
    // Locked before it is written: a replay that gets the lock finds a dead writer's entry.
    const bool recorded =
        LockFile(fd_, false) != FileLockResult::Failed &&
        WriteAll(fd_, reinterpret_cast<const uint8_t*>(text.data()), text.size()) &&
        ::fsync(fd_) == 0 && (::fsync(dir.Get()) == 0 || errno == EINVAL);
    if (!recorded) {
        ::unlink((folder_ + "/" + name_).c_str());
        ForgetRecordedFile(folder_, name_);
        name_.clear();
        ::close(fd_);
        fd_ = -1;
    }
    return recorded;
}

JournalReplay ReplayRewriteJournal(const std::vector<std::string>& alsoLookAt, bool putBack) {
    JournalReplay replay;
    const std::string folder = RewriteJournalFolderFromEnvironment();
    if (folder.empty()) {
        return replay;
    }
    bool removed = false;
    for (const std::string& name : EntryNames(folder)) {
        const std::string path = folder + "/" + name;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;  // not ours to read
        }
        const FileLockResult locked = LockFile(fd.Get(), false);
        std::vector<uint8_t> bytes;
        Entry entry;
        if (locked == FileLockResult::Failed ||
            !ReadWholeFile(fd.Get(), static_cast<uint64_t>(st.st_size), bytes)) {
            continue;
        }
        const bool parsed = ParseEntry(bytes, entry);
        if (locked != FileLockResult::Locked || !putBack) {
            // A live writer's entry (or one where locks are not to be had), or a dry run.
            if (parsed) {
                replay.Left.push_back(
                    {entry.device, entry.inode, entry.copyPath, locked == FileLockResult::Busy});
            }
            continue;
        }
        // An entry cut short was being written when its writer died: the file was not
        // touched yet.
        std::string restored;
        const Replayed done = parsed ? ReplayEntry(entry, alsoLookAt, restored) : Replayed::Done;
        if (done == Replayed::Left || done == Replayed::Live) {
            replay.Left.push_back(
                {entry.device, entry.inode, entry.copyPath, done == Replayed::Live});
        }
        if (done == Replayed::Done && ::unlink(path.c_str()) == 0) {
            removed = true;
        }
        if (!restored.empty()) {
            replay.Restored.push_back(restored);
        }
    }
    if (removed) {
        FlushFolderAtPath(folder);
    }
    return replay;
}
