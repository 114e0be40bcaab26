/*
 * Opens a source file and loads it into memory, turning system and stream errors into an outcome
 * and reason in the caller's result. Open must succeed before ReadAll, which reads through its
 * descriptor, up to its size, and compares against its identity. The result's Source is set last,
 * only when that identity still holds.
 */
#include "app/fix/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/Exception.h"
#include "core/SystemError.h"
#include "platform/TMemoryStream.h"

namespace {

void Finish(FileResult& result, FileOutcome outcome, std::string reason) {
    result.Outcome = outcome;
    result.Reason = std::move(reason);
}

// The false return lets a caller report and fail in one statement.
bool CannotRead(FileResult& result, int error) {
    Finish(result, FileOutcome::NotWritten, "cannot read: " + SystemErrorText(error));
    return false;
}

}  // namespace

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and a device might
// never answer. Regular files ignore it.
bool SourceFile::Open(const std::string& path, FileResult& result) {
    path_ = path;
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_) {
        return CannotRead(result, errno);
    }
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        return CannotRead(result, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        Finish(result, FileOutcome::LeftAsDesigned, "not a regular file");
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    // Taken before the head is read, so that the comparison in ReadAll covers the head too.
    identity_ = IdentityOf(st);
    // pread leaves the descriptor's offset at 0 for ReadAll; an empty file gives n = 0, not an
    // error.
    const ssize_t n = ::pread(fd_.Get(), head_, kHeadSize, 0);
    if (n < 0) {
        return CannotRead(result, errno);
    }
    headSize_ = static_cast<size_t>(n);
    result.BytesBefore = result.BytesAfter = size_;
    return true;
}

bool SourceFile::ReadAll(TMemoryStream& bytes, FileResult& result) {
    try {
        bytes.LoadFromOpenFile(fd_.Get(), static_cast<int64_t>(size_), path_);
    } catch (const EStreamError& error) {
        // An error code of 0 has no system text, so the exception's own message is used.
        Finish(result, FileOutcome::NotWritten,
               "cannot read: " +
                   (error.Error() != 0 ? SystemErrorText(error.Error()) : error.Message()));
        return false;
    }
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        return CannotRead(result, errno);
    }
    // The closing state is already in st; another ReadAll would need a new Open.
    fd_.Reset();
    result.BytesBefore = result.BytesAfter = static_cast<uint64_t>(bytes.Size());
    if (!StillTheFileRead(identity_, st)) {
        Finish(result, FileOutcome::NotWritten, kChangedWhileFixed);
        return false;
    }
    result.Source = identity_;
    return true;
}

bool ReadSourceFile(const std::string& path, TMemoryStream& bytes, FileResult& result) {
    SourceFile source;
    return source.Open(path, result) && source.ReadAll(bytes, result);
}
