#include "app/fix/FileFix.h"

#include <sys/stat.h>

#include <exception>
#include <new>

#include "app/fix/BytesFix.h"
#include "app/fix/FixMemory.h"
#include "app/fix/ImageFormatOfFile.h"
#include "app/fix/ImageFormats.h"
#include "app/fix/MemoryGate.h"
#include "app/fix/SourceFile.h"
#include "core/SystemError.h"
#include "durable/SafeFileWriter.h"
#include "durable/SameContent.h"
#include "durable/StagedReplacement.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

void Finish(FileResult& result, FileOutcome outcome, std::string reason) {
    result.Outcome = outcome;
    result.Reason = std::move(reason);
}

std::string ParentOf(const std::string& folder) {
    const std::string::size_type slash = folder.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// A folder made for the file is durable once it and the folder holding its entry are flushed.
std::vector<std::string> FoldersToFlush(const std::vector<std::string>& made) {
    std::vector<std::string> folders;
    for (const std::string& folder : made) {
        folders.push_back(folder);
        folders.push_back(ParentOf(folder));
    }
    return folders;
}

std::string NotDurableReason(int error) {
    return "the folder could not be flushed: " + SystemErrorText(error);
}

// Another target than the source: its missing folders are made.
bool MakeTargetFolders(const std::string& target, std::vector<std::string>& made,
                       FileResult& result) {
    const std::string folder = ExtractFilePath(target);
    if (int error = ForceDirectories(folder, &made); error != 0) {
        Finish(result, FileOutcome::NotWritten,
               "cannot create folder " + folder + ": " + SystemErrorText(error));
        return false;
    }
    return true;
}

// done is the outcome once the file is written: fixed, or recompressed.
void TakeWriteResult(const SafeWriteResult& written, FileOutcome done, FileResult& result) {
    if (written.Refusal == SafeWriteRefusal::NotRegularFile) {
        // Something other than a file took the name after it was read: the same as finding
        // it there in the first place.
        Finish(result, FileOutcome::LeftAsDesigned, DescribeSafeWrite(written));
        result.BytesAfter = result.BytesBefore;
        return;
    }
    if (!written.Written) {
        Finish(result, FileOutcome::NotWritten, DescribeSafeWrite(written));
        result.BytesAfter = result.BytesBefore;
        return;
    }
    Finish(result, done, {});
    if (written.FolderFlushError != 0) {
        result.NotDurable = NotDurableReason(written.FolderFlushError);
    }
}

// A fix written elsewhere is still made from the source as it is now.
bool SourceStillAsRead(const std::string& source, const FileIdentity& read, FileResult& result) {
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0 && StillTheFileRead(read, st)) {
        return true;
    }
    Finish(result, FileOutcome::NotWritten, kChangedWhileFixed);
    result.BytesAfter = result.BytesBefore;
    return false;
}

// read is the source as it was read: in place, only that file is replaced.
void WriteResult(const std::string& source, const std::string& target, const FileIdentity& read,
                 const TMemoryStream& bytes, FileOutcome done, StagedReplacement* staged,
                 FileResult& result) {
    const auto* data = bytes.Memory();
    const auto size = static_cast<size_t>(bytes.Size());
    std::vector<std::string> made;
    const FileIdentity replaces = target == source ? read : FileIdentity{};
    if (target != source) {
        if (!SourceStillAsRead(source, read, result)) {
            return;
        }
        // A copy elsewhere that already holds these bytes stays as it is, times and all, so a
        // second run into the same output folder changes nothing there.
        if (FileHoldsBytes(target, data, size)) {
            Finish(result, FileOutcome::Fixed, {});
            return;
        }
        if (!MakeTargetFolders(target, made, result)) {
            return;
        }
    }
    if (staged) {
        *staged = StageReplacement(target, data, size, replaces);
        for (const std::string& folder : FoldersToFlush(made)) {
            staged->AlsoFlushFolder(folder);
        }
        if (staged->Pending()) {
            Finish(result, done, {});  // for now: the commit has the last word
        } else {
            TakeWriteResult(staged->Result(), done, result);
        }
        return;
    }
    SafeWriteOptions write;
    write.Replaces = replaces;
    TakeWriteResult(ReplaceFile(target, data, size, write), done, result);
    for (const std::string& folder : FoldersToFlush(made)) {
        if (result.Outcome == done && result.NotDurable.empty() && !FlushFolderAt(folder)) {
            result.NotDurable = NotDurableReason(errno);
        }
    }
}

void FixReadableFile(const ImageFormat& format, const std::string& source,
                     const std::string& target, const FixOptions& options,
                     StagedReplacement* staged, FileResult& result) {
    SourceFile file;
    if (!file.Open(source, result)) {
        return;
    }
    // The file's share of the memory is held from before its bytes are read until its new
    // content is written or staged; a file that could never fit is not read at all.
    const uint64_t needs =
        EstimateFixMemory(format, file.Head(), file.HeadSize(), file.Size(), options);
    if (options.Memory && needs > options.Memory->Limit()) {
        Finish(result, FileOutcome::NotWritten,
               NeedsMoreMemoryReason(needs, options.Memory->Limit(), options.Memory->LimitName()));
        return;
    }
    const MemoryHold hold(options.Memory, needs);
    TMemoryStream bytes;
    if (!file.ReadAll(bytes, result)) {
        return;
    }
    TMemoryStream encoded;
    FixBytes(format, bytes, options, encoded, result);
    const bool written =
        result.Outcome == FileOutcome::Fixed || result.Outcome == FileOutcome::Recompressed;
    if (!written || options.DryRun) {
        return;
    }
    WriteResult(source, target, file.Identity(), encoded, result.Outcome, staged, result);
}

FileResult Fix(const std::string& source, const std::string& target, const FixOptions& options,
               StagedReplacement* staged) {
    FileResult result;
    const ImageFormat* format =
        options.FormatBySignature ? FindImageFormatOfFile(source) : FindImageFormat(source);
    if (!format) {
        Finish(result, FileOutcome::LeftAsDesigned, "not a " + ImageFormatNames() + " file");
        return result;
    }
    try {
        FixReadableFile(*format, source, target, options, staged, result);
    } catch (const std::bad_alloc&) {
        Finish(result, FileOutcome::NotWritten, "out of memory");
        result.BytesAfter = result.BytesBefore;
    } catch (const std::exception& error) {
        // The encoder refusing the picture it was given, or anything else unforeseen: the
        // file stays as it was.
        Finish(result, FileOutcome::NotWritten, error.what());
        result.BytesAfter = result.BytesBefore;
    }
    return result;
}

}  // namespace

FileResult FixFile(const std::string& source, const std::string& target,
                   const FixOptions& options) {
    return Fix(source, target, options, nullptr);
}

FileResult FixFileStaged(const std::string& source, const std::string& target,
                         const FixOptions& options, StagedReplacement& staged) {
    return Fix(source, target, options, &staged);
}

void FinishStagedFix(const StagedReplacement& staged, FileResult& result) {
    if (result.Outcome == FileOutcome::Fixed || result.Outcome == FileOutcome::Recompressed) {
        TakeWriteResult(staged.Result(), result.Outcome, result);
    }
}
