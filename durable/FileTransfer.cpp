#include "durable/FileTransfer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/AllocationLimits.h"

namespace {

// One read or write call moves at most this much, well inside what ssize_t reports.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Writes all of data by repeated calls of write(from, count, offset), each moving at most
// kMaxTransfer bytes from `offset` on; a call that writes nothing counts as a full disk.
template <typename WriteCall>
bool WriteInSteps(const uint8_t* data, size_t size, WriteCall write) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(data + done, std::min(size - done, kMaxTransfer), done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    return WriteInSteps(data, size, [fd](const uint8_t* from, size_t count, size_t) {
        return ::write(fd, from, count);
    });
}

// Puts data at the start of an open file and cuts the file to its length.
bool OverwriteAll(int fd, const uint8_t* data, size_t size) {
    const bool written =
        WriteInSteps(data, size, [fd](const uint8_t* from, size_t count, size_t offset) {
            return ::pwrite(fd, from, count, static_cast<off_t>(offset));
        });
    return written && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool ReadWholeFile(int fd, uint64_t sizeHint, std::vector<uint8_t>& content) {
    if (!AllocationFits(sizeHint)) {
        return false;
    }
    content.resize(static_cast<size_t>(sizeHint));
    size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            content.resize(content.size() + 65536);  // the file grew since it was measured
        }
        ssize_t n =
            ::pread(fd, content.data() + done, std::min(content.size() - done, kMaxTransfer),
                    static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    return true;
}
