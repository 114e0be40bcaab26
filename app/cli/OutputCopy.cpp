#include "app/cli/OutputCopy.h"

#include <cerrno>
#include <vector>

#include "app/cli/NameQuoting.h"
#include "app/fix/ImageFormatOfFile.h"
#include "app/fix/SourceFile.h"
#include "core/SystemError.h"
#include "durable/SafeFileWriter.h"
#include "durable/SameContent.h"
#include "durable/StagedReplacement.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TMemoryStream.h"

namespace {

bool LeftAsItIs(FileOutcome outcome) {
    return outcome == FileOutcome::Clean || outcome == FileOutcome::LeftAsDesigned;
}

void CopyFailed(const FileEntry& file, const std::string& why, FileResult& result) {
    result.Outcome = FileOutcome::NotWritten;
    result.Reason = "cannot copy to " + QuotedName(file.Output) + ": " + why;
}

std::string ParentOf(const std::string& folder) {
    const std::string::size_type slash = folder.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string NotDurableReason(int error) {
    return "the folder could not be flushed: " + SystemErrorText(error);
}

// A copy that was written: its folder flush, and those of the folders made for it, decide
// whether it is durable.
void TakeCopyResult(const FileEntry& file, const SafeWriteResult& written, FileResult& result) {
    if (!written.Written) {
        CopyFailed(file, DescribeSafeWrite(written), result);
    } else if (written.FolderFlushError != 0) {
        result.NotDurable = NotDurableReason(written.FolderFlushError);
    }
}

// Writes the bytes to the output unless it holds them already; the result says when the
// output cannot be written.
void WriteCopy(const FileEntry& file, const TMemoryStream& bytes, StagedReplacement* staged,
               FileResult& result) {
    const auto* data = bytes.Memory();
    const auto size = static_cast<size_t>(bytes.Size());
    if (FileHoldsBytes(file.Output, data, size)) {
        return;
    }
    const std::string folder = ExtractFilePath(file.Output);
    std::vector<std::string> made;
    if (int error = ForceDirectories(folder, &made); error != 0) {
        CopyFailed(file,
                   "cannot create folder " + QuotedName(folder) + ": " + SystemErrorText(error),
                   result);
        return;
    }
    if (staged) {
        *staged = StageReplacement(file.Output, data, size);
        for (const std::string& madeFolder : made) {
            staged->AlsoFlushFolder(madeFolder);
            staged->AlsoFlushFolder(ParentOf(madeFolder));
        }
        if (!staged->Pending()) {
            TakeCopyResult(file, staged->Result(), result);
        }
        return;
    }
    TakeCopyResult(file, ReplaceFile(file.Output, data, size), result);
    for (const std::string& madeFolder : made) {
        for (const std::string& flushed : {madeFolder, ParentOf(madeFolder)}) {
            if (result.NotDurable.empty() && LeftAsItIs(result.Outcome) &&
                !FlushFolderAt(flushed)) {
                result.NotDurable = NotDurableReason(errno);
            }
        }
    }
}

}  // namespace

void CopyUnchangedToOutput(const FileEntry& file, const FixOptions& options,
                           StagedReplacement* staged, FileResult& result) {
    if (options.DryRun || file.Output.empty() || !LeftAsItIs(result.Outcome) ||
        FindImageFormatOfFile(file.Path) == nullptr) {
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
    // The copy must be of the file the fix judged, not of a save made since.
    if (result.Source.Known && !(read.Source == result.Source)) {
        result.Outcome = FileOutcome::NotWritten;
        result.Reason = kChangedWhileFixed;
        return;
    }
    WriteCopy(file, bytes, staged, result);
}

void FinishStagedCopy(const FileEntry& file, const StagedReplacement& staged, FileResult& result) {
    if (LeftAsItIs(result.Outcome)) {
        TakeCopyResult(file, staged.Result(), result);
    }
}
