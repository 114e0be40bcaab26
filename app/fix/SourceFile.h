// The first step of every way a file is loaded for the fix: the file opened once, judged on
// its descriptor, its first bytes looked at (for the memory a fix of it will take), then read
// whole into memory, so that it is decoded without touching the disk again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/fix/FileOutcome.h"
#include "core/UniqueFd.h"
#include "durable/FileIdentity.h"

class TMemoryStream;

// One source file, open for reading. One thread uses an object; any thread may make one.
class SourceFile {
public:
    // The longest head Head() gives: enough for every format's header.
    static constexpr size_t kHeadSize = 64;

    // Opens the path without blocking and without making it a controlling terminal, and
    // judges what was opened, not what the path named a moment before: a FIFO or device
    // swapped in for the file is refused at once and never read. False with the outcome and
    // its reason in result; otherwise records the size in result (as found, and as left for
    // now).
    bool Open(const std::string& path, FileResult& result);
    uint64_t Size() const { return size_; }
    // Up to kHeadSize bytes from the start of the file; fewer for a shorter file.
    const uint8_t* Head() const { return head_; }
    size_t HeadSize() const { return headSize_; }
    // Reads the whole file into bytes through the open descriptor; false with the outcome and
    // its reason in result. A file that changed while it was read (its identity taken on the
    // descriptor before and after differs) is not written.
    bool ReadAll(TMemoryStream& bytes, FileResult& result);
    // The file as it was read, once ReadAll succeeded (also in result.Source): only this state
    // of the file may be replaced with what was made from its bytes.
    const FileIdentity& Identity() const { return identity_; }

private:
    std::string path_;
    UniqueFd fd_;
    uint64_t size_ = 0;
    FileIdentity identity_;
    uint8_t head_[kHeadSize] = {};
    size_t headSize_ = 0;
};

// Open and ReadAll in one step. Any thread may call it.
bool ReadSourceFile(const std::string& path, TMemoryStream& bytes, FileResult& result);
