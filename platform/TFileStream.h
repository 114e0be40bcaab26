// A stream over an open file, for reading or for writing a new file.
#pragma once

#include <string>

#include "core/UniqueFd.h"
#include "platform/TStream.h"

class TFileStream : public TStream {
public:
    enum class Mode { OpenRead, Create };
    // Throws EStreamError when the file cannot be opened (or created).
    TFileStream(const std::string& path, Mode mode);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset) override;
    int64_t Position() const override;
    int64_t Size() const override;

private:
    UniqueFd fd_;
};
