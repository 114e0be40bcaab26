#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/UniqueFd.h"

namespace {

std::string::size_type SkipSlashes(const std::string& path, std::string::size_type pos) {
    while (pos < path.size() && path[pos] == '/') {
        ++pos;
    }
    return pos;
}

// The kernel refuses a path of PATH_MAX bytes or more in one call, but a folder tree can be
// deeper than that. Such a path is opened piece by piece, each piece short enough, relative to
// the folder reached so far. Gives the folder holding the last component and that component.
bool OpenParentOfLongPath(std::string path, UniqueFd& parent, std::string& leaf) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        return false;  // a single name that long can be no valid name
    }
    leaf = path.substr(slash + 1);
    const std::string folder = path.substr(0, slash);
    UniqueFd current(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string::size_type pos = SkipSlashes(folder, 0);
    while (current && pos < folder.size()) {
        std::string::size_type cut = pos;  // end of the piece taken so far
        std::string::size_type scan = pos;
        while (scan < folder.size()) {
            std::string::size_type next = folder.find('/', scan);
            next = next == std::string::npos ? folder.size() : next;
            if (next - pos >= PATH_MAX - 1) {
                break;
            }
            cut = next;
            scan = SkipSlashes(folder, next);
        }
        if (cut == pos) {
            return false;  // one component longer than any name can be
        }
        const std::string piece = folder.substr(pos, cut - pos);
        current.Reset(::openat(current.Get(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        pos = SkipSlashes(folder, cut);
    }
    if (!current) {
        return false;
    }
    parent = std::move(current);
    return true;
}

bool StatFollowing(const std::string& path, struct stat& st) {
    if (path.empty()) {
        return false;
    }
    if (::stat(path.c_str(), &st) == 0) {
        return true;
    }
    UniqueFd parent;
    std::string leaf;
    return errno == ENAMETOOLONG && OpenParentOfLongPath(path, parent, leaf) &&
           ::fstatat(parent.Get(), leaf.c_str(), &st, 0) == 0;
}

DIR* OpenFolder(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    if (DIR* dir = ::opendir(path.c_str())) {
        return dir;
    }
    UniqueFd parent;
    std::string leaf;
    if (errno != ENAMETOOLONG || !OpenParentOfLongPath(path, parent, leaf)) {
        return nullptr;
    }
    UniqueFd folder(::openat(parent.Get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = folder ? ::fdopendir(folder.Get()) : nullptr;
    if (dir) {
        folder.Release();  // the DIR owns it now
    }
    return dir;
}

// Reads a symbolic link whatever its length: the buffer grows until the target fits.
bool ReadLink(const char* path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink(path, buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

uint32_t AttributesOf(const std::string& name, const struct stat& st) {
    uint32_t attr = 0;
    if (!name.empty() && name[0] == '.') {
        attr |= faHidden;
    }
    if (S_ISDIR(st.st_mode)) {
        attr |= faDirectory;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        attr |= faReadOnly;
    }
    return attr;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return StatFollowing(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return StatFollowing(path, st) && S_ISDIR(st.st_mode);
}

int ForceDirectories(const std::string& path, std::vector<std::string>* made) {
    if (path.empty() || DirectoryExists(path)) {
        return 0;
    }
    // Each folder on the way down is made in turn; one made meanwhile by someone else is fine.
    for (std::string::size_type slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && part.back() != '/') {
            if (::mkdir(part.c_str(), 0777) == 0) {
                if (made) {
                    made->push_back(part);
                }
            } else if (errno != EEXIST) {
                return errno;
            }
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return DirectoryExists(path) ? 0 : ENOTDIR;
}

bool SetCurrentDir(const std::string& path) {
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

std::string GetCurrentDir() {
    // With a null buffer glibc allocates one as long as the path needs.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

std::string ExecutableFolder() {
    std::string exe;
    if (!ReadLink("/proc/self/exe", exe)) {
        return std::string();
    }
    std::string::size_type slash = exe.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

bool FolderWritable(const std::string& path) {
    struct stat st {};
    return StatFollowing(path, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) != 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool ForcePrivateDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (DirectoryExists(path)) {
        return true;
    }
    const std::string::size_type slash = path.find_last_not_of('/');
    const std::string trimmed = path.substr(0, slash == std::string::npos ? 1 : slash + 1);
    const std::string::size_type parentEnd = trimmed.rfind('/');
    if (parentEnd != std::string::npos && parentEnd > 0 &&
        !ForcePrivateDirectories(trimmed.substr(0, parentEnd))) {
        return false;
    }
    if (::mkdir(trimmed.c_str(), 0700) != 0) {
        return errno == EEXIST && DirectoryExists(trimmed);
    }
    // The mode asked of mkdir passes through the umask; the folder is meant to be exactly 0700.
    ::chmod(trimmed.c_str(), 0700);
    return true;
}

struct TFolderEnumerator::State {
    struct DirCloser {
        void operator()(DIR* handle) const { ::closedir(handle); }
    };
    std::unique_ptr<DIR, DirCloser> dir;
};

TFolderEnumerator::TFolderEnumerator() = default;

TFolderEnumerator::~TFolderEnumerator() = default;

bool TFolderEnumerator::FindFirst(const std::string& folder, TSearchRec& rec) {
    FindClose();
    DIR* dir = OpenFolder(folder);
    if (!dir) {
        return false;
    }
    state_ = std::make_unique<State>();
    state_->dir.reset(dir);
    return FindNext(rec);
}

bool TFolderEnumerator::FindNext(TSearchRec& rec) {
    if (!state_) {
        return false;
    }
    DIR* dir = state_->dir.get();
    // Entries are examined relative to the open folder, so the length of the folder's own path
    // never matters here.
    const int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        struct stat own {};
        if (::fstatat(dirFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // removed since the folder was read
        }
        struct stat named = own;
        const bool isLink = S_ISLNK(own.st_mode);
        if (isLink && ::fstatat(dirFd, entry->d_name, &named, 0) != 0) {
            // A link whose target is missing: it is listed as itself, never as a folder.
            named = own;
        }
        rec.Name = entry->d_name;
        rec.Attr = AttributesOf(rec.Name, named);
        rec.IsSymLink = isLink;
        rec.Device = static_cast<uint64_t>(named.st_dev);
        rec.Inode = static_cast<uint64_t>(named.st_ino);
        return true;
    }
    return false;
}

void TFolderEnumerator::FindClose() {
    state_.reset();
}

bool FolderIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
    struct stat st {};
    if (!StatFollowing(path, st) || !S_ISDIR(st.st_mode)) {
        return false;
    }
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}
