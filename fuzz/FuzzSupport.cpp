/*
 * Backs the fuzz targets with POSIX file calls and one scratch folder per process, made when its
 * path is first asked for. Listing and emptying both go through that path. Failing to make or list
 * the folder, or to open, read or write a file, aborts through FailCheck, so callers get no error
 * codes; failed removals are ignored.
 */
#include "fuzz/FuzzSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fuzzsupport {

namespace {

std::string MakeScratchFolder() {
    struct stat st {};
    std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/qxfuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        FailCheck("cannot make the scratch folder");
    }
    return buffer.data();
}

// Removes the folder when the process ends normally; a crash leaves it for inspection.
struct ScratchOwner {
    std::string path = MakeScratchFolder();
    ~ScratchOwner() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& ScratchFolder() {
    // Initialised once, even if threads race here; the destructor runs at normal exit but not
    // after abort.
    static ScratchOwner owner;
    return owner.path;
}

std::vector<std::string> ScratchEntries() {
    std::vector<std::string> names;
    DIR* dir = ::opendir(ScratchFolder().c_str());
    if (!dir) {
        FailCheck("cannot list the scratch folder");
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void EmptyScratchFolder() {
    // The names are a finished copy, so removing entries cannot disturb a directory walk.
    for (const std::string& name : ScratchEntries()) {
        std::error_code ignored;
        std::filesystem::remove_all(ScratchFolder() + "/" + name, ignored);
    }
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        FailCheck("cannot create a scratch file");
    }
    size_t done = 0;
    while (done < size) {
        // A write may be partial: if 6 of 10 bytes are taken, the next call starts at offset 6 and
        // asks for 4.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            FailCheck("cannot write a scratch file");
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

Bytes ReadWholeFile(const std::string& path) {
    Bytes bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FailCheck("cannot open a scratch file");
    }
    uint8_t piece[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, piece, sizeof(piece));
        if (n < 0) {
            ::close(fd);
            FailCheck("cannot read a scratch file");
        }
        // Only 0 marks the end; a short read is appended and the loop goes on.
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), piece, piece + n);
    }
    ::close(fd);
    return bytes;
}

void FailCheck(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzzsupport
