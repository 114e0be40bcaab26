#include "platform/TFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/Exception.h"
#include "core/SystemError.h"

namespace {

// One read or write call moves at most this much, well inside what ssize_t reports.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

int OpenFlags(TFileStream::Mode mode) {
    // O_NONBLOCK keeps a FIFO from blocking the open; a FIFO is refused right after anyway.
    int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    return mode == TFileStream::Mode::OpenRead ? (O_RDONLY | common)
                                               : (O_WRONLY | O_CREAT | O_TRUNC | common);
}

}  // namespace

TFileStream::TFileStream(const std::string& path, Mode mode)
    : fd_(::open(path.c_str(), OpenFlags(mode), 0666)) {
    if (!fd_) {
        ThrowFileError("Cannot open file", path, errno);
    }
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw EStreamError("Cannot open file \"" + path + "\". Not a regular file");
    }
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_.Get(), static_cast<uint8_t*>(buffer) + done,
                           static_cast<size_t>(std::min(count - done, kMaxTransfer)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the end of the file, or an error: either way the count tells the caller
        }
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_.Get(), static_cast<const uint8_t*>(buffer) + done,
                            static_cast<size_t>(std::min(count - done, kMaxTransfer)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset) {
    int64_t position = Position();
    if (offset < 0 && -offset > position) {
        offset = -position;  // a position before the start is clamped to the start
    }
    off_t result = ::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_CUR);
    return result < 0 ? position : static_cast<int64_t>(result);
}

int64_t TFileStream::Position() const {
    off_t position = ::lseek(fd_.Get(), 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<int64_t>(position);
}

int64_t TFileStream::Size() const {
    struct stat st {};
    return ::fstat(fd_.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}
