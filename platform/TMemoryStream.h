// A growable stream held in memory. Growth does not zero-fill: every byte below Size() has
// been written or loaded.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/TStream.h"

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset) override;
    int64_t Position() const override { return position_; }
    int64_t Size() const override { return size_; }

    // Sets the position from the start.
    void SetPosition(int64_t position);
    // Changes the size; new bytes are unspecified, the position is clamped to the new size.
    void SetSize(int64_t size);
    void Clear();
    uint8_t* Memory() { return data_.get(); }
    const uint8_t* Memory() const { return data_.get(); }

    // Replaces the content by the whole file (regular files only; a FIFO or device is refused
    // without being waited on). Throws EStreamError on failure; the position becomes 0.
    void LoadFromFile(const std::string& path);
    // Replaces the content by what the open file holds from its current position to its end;
    // sizeHint is the size it measured, path names it in errors. The caller has judged the
    // file (a regular one) on its descriptor. Throws EStreamError on failure.
    void LoadFromOpenFile(int fd, int64_t sizeHint, const std::string& path);
    // Replaces the file by the content through the safe writer; throws EStreamError on failure.
    void SaveToFile(const std::string& path) const;

private:
    // The block comes from malloc so that it can grow with realloc: a large block is then moved
    // by remapping its pages instead of being copied, and the old and new block never need to
    // exist side by side.
    struct FreeBlock {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    void Reserve(int64_t capacity);

    std::unique_ptr<uint8_t, FreeBlock> data_;
    int64_t size_ = 0;
    int64_t capacity_ = 0;
    int64_t position_ = 0;
};
