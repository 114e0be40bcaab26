#include "durable/SameContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/UniqueFd.h"

namespace {

// Read a piece at a time, so a large file that differs early costs little.
constexpr size_t kPieceBytes = size_t{256} << 10;

// Fills the buffer from the file; false on an error or an early end.
bool ReadFully(int fd, uint8_t* buffer, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        buffer += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool FileHoldsBytes(const std::string& path, const uint8_t* data, size_t size) {
    // O_NONBLOCK: a FIFO put where the file was expected must not hang the open; fstat below
    // turns it away.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != size) {
        return false;
    }
    std::vector<uint8_t> piece(std::min(size, kPieceBytes));
    for (size_t at = 0; at < size; at += piece.size()) {
        const size_t length = std::min(piece.size(), size - at);
        if (!ReadFully(fd.Get(), piece.data(), length) ||
            std::memcmp(piece.data(), data + at, length) != 0) {
            return false;
        }
    }
    // A file that grew since fstat holds more than the bytes.
    uint8_t extra = 0;
    return ::read(fd.Get(), &extra, 1) == 0;
}
