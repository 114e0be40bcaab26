#include "app/cli/OutputCopy.h"

#include "app/cli/NameQuoting.h"
#include "app/fix/ImageFormats.h"
#include "app/fix/SourceFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/SafeFileWriter.h"
#include "platform/SameContent.h"
#include "platform/SystemError.h"
#include "platform/TMemoryStream.h"

namespace {

bool LeftAsItIs(FileOutcome outcome) {
    return outcome == FileOutcome::Clean || outcome == FileOutcome::LeftAsDesigned;
}

void CopyFailed(const FileEntry& file, const std::string& why, FileResult& result) {
    result.Outcome = FileOutcome::NotWritten;
    result.Reason = "cannot copy to " + QuotedName(file.Output) + ": " + why;
}

// Writes the bytes to the output unless it holds them already; false with the reason when the
// output cannot be written.
bool WriteCopy(const FileEntry& file, const TMemoryStream& bytes, const FixOptions& options,
               FileResult& result) {
    const auto* data = bytes.Memory();
    const auto size = static_cast<size_t>(bytes.Size());
    if (FileHoldsBytes(file.Output, data, size)) {
        return true;
    }
    const std::string folder = ExtractFilePath(file.Output);
    if (int error = ForceDirectories(folder); error != 0) {
        CopyFailed(file,
                   "cannot create folder " + QuotedName(folder) + ": " + SystemErrorText(error),
                   result);
        return false;
    }
    SafeWriteOptions writeOptions;
    writeOptions.DeferFolderFlush = options.DeferFolderFlush;
    const SafeWriteResult written = ReplaceFile(file.Output, data, size, writeOptions);
    if (!written.Written) {
        CopyFailed(file, DescribeSafeWrite(written), result);
        return false;
    }
    if (options.DeferFolderFlush) {
        result.FolderToFlush = written.Folder;
    }
    return true;
}

}  // namespace

void CopyUnchangedToOutput(const FileEntry& file, const FixOptions& options, FileResult& result) {
    if (options.DryRun || file.Output.empty() || !LeftAsItIs(result.Outcome) ||
        FindImageFormat(file.Path) == nullptr) {
        return;
    }
    // Read again: the fix keeps no bytes once it has decided, and the second read comes from
    // the page cache. A file that is not regular (a FIFO named like a picture) is turned away
    // before it is opened.
    TMemoryStream bytes;
    FileResult read;
    if (!ReadSourceFile(file.Path, bytes, read)) {
        if (read.Outcome == FileOutcome::NotWritten) {
            CopyFailed(file, read.Reason, result);
        }
        return;
    }
    WriteCopy(file, bytes, options, result);
}
