#include "app/fix/SourceFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/TMemoryStream.h"

namespace {

void Finish(FileResult& result, FileOutcome outcome, std::string reason) {
    result.Outcome = outcome;
    result.Reason = std::move(reason);
}

}  // namespace

// Only regular files are opened: a FIFO named like a picture would hang the read.
bool ReadSourceFile(const std::string& path, TMemoryStream& bytes, FileResult& result) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Finish(result, FileOutcome::NotWritten, "cannot read: " + SystemErrorText(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Finish(result, FileOutcome::LeftAsDesigned, "not a regular file");
        return false;
    }
    try {
        bytes.LoadFromFile(path);
    } catch (const EStreamError& error) {
        Finish(result, FileOutcome::NotWritten,
               "cannot read: " +
                   (error.Error() != 0 ? SystemErrorText(error.Error()) : error.Message()));
        return false;
    }
    result.BytesBefore = result.BytesAfter = static_cast<uint64_t>(bytes.Size());
    return true;
}
