#include "platform/TMemoryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/Exception.h"
#include "core/SystemError.h"
#include "core/UniqueFd.h"
#include "durable/SafeFileWriter.h"

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= size_) {
        return 0;
    }
    // With 10 bytes held and the position at 7, a request for 8 delivers 3.
    int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, data_.get() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    int64_t end = position_ + count;
    if (end > capacity_) {
        // Growing by at least half spares small writes a reallocation each: at capacity 100, a
        // write ending at 101 reserves 150, one ending at 400 reserves 400.
        Reserve(std::max(end, capacity_ + capacity_ / 2));
    }
    if (position_ > size_) {
        // A seek past the end leaves a gap; it reads as zeros.
        std::memset(data_.get() + size_, 0, static_cast<size_t>(position_ - size_));
    }
    std::memcpy(data_.get() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    size_ = std::max(size_, end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset) {
    if (offset < 0 && -offset > position_) {
        position_ = 0;
    } else if (offset > 0 && offset > INT64_MAX - position_) {
        // The test above subtracts because adding first could overflow; the position stops at the
        // maximum instead.
        position_ = INT64_MAX;
    } else {
        position_ += offset;
    }
    return position_;
}

void TMemoryStream::SetPosition(int64_t position) {
    position_ = std::max<int64_t>(0, position);
}

void TMemoryStream::SetSize(int64_t size) {
    size = std::max<int64_t>(0, size);
    if (size > capacity_) {
        Reserve(size);
    }
    size_ = size;
    // Shrinking keeps the block and its capacity; only the position has to follow the content.
    position_ = std::min(position_, size_);
}

void TMemoryStream::Clear() {
    data_.reset();
    size_ = capacity_ = position_ = 0;
}

void TMemoryStream::Reserve(int64_t capacity) {
    void* grown = std::realloc(data_.get(), static_cast<size_t>(capacity));
    if (!grown) {
        throw std::bad_alloc();
    }
    // realloc has freed or kept the old block: the pointer is no longer ours to free.
    static_cast<void>(data_.release());
    data_.reset(static_cast<uint8_t*>(grown));
    capacity_ = capacity;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        ThrowFileError("Cannot open file", path, errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw EStreamError("Cannot open file \"" + path + "\". Not a regular file");
    }
    LoadFromOpenFile(fd.Get(), st.st_size, path);
}

void TMemoryStream::LoadFromOpenFile(int fd, int64_t sizeHint, const std::string& path) {
    Clear();
    // One byte more than the file holds, so that the read which finds the end has room and the
    // block need not grow for it.
    Reserve(sizeHint + 1);
    // The file may change while it is read: read until the end, not just the size seen.
    for (;;) {
        // A read into no room returns 0 and would pass for the end of the file. With a hint of
        // 1000 the capacity is 1001, so this grows only if the file holds more than the hint.
        if (size_ == capacity_) {
            Reserve(capacity_ + std::max<int64_t>(capacity_ / 2, 65536));
        }
        ssize_t n = ::read(fd, data_.get() + size_, static_cast<size_t>(capacity_ - size_));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, since freeing the block in Clear may change errno.
            const int error = errno;
            Clear();
            ThrowFileError("Cannot read file", path, error);
        }
        if (n == 0) {
            break;
        }
        size_ += n;
    }
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    if (!ReplaceFileContents(path, data_.get(), static_cast<size_t>(size_))) {
        throw EStreamError("Cannot write file \"" + path + "\"");
    }
}
