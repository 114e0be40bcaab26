// Replacing many files with few waits on the disk. Each new content is written to its own
// locked temporary file beside its target and its write-back is started without waiting
// (StageReplacement); a batch of staged files is then made durable together, renamed over
// their targets, and each folder involved flushed once (CommitStagedBatch). The promise of
// the one-call replacement (SafeFileWriter.h) holds for every file: after a crash at any
// moment each target holds its original or its new content, whole, because no rename happens
// before the new content it gives the name to is durable.
//
// A file with several hard links is not staged: it is rewritten in place on the spot, as
// ReplaceFile does. Files are staged on any thread; a staged object belongs to one thread at a
// time, and a batch is committed on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "durable/SafeFileWriter.h"

class StagedReplacement {
public:
    StagedReplacement();
    ~StagedReplacement();  // an uncommitted temporary file is removed
    StagedReplacement(StagedReplacement&&) noexcept;
    StagedReplacement& operator=(StagedReplacement&&) noexcept;

    // True while the new content waits in its temporary file for CommitStagedBatch; false
    // when the file was refused, failed, or was written on the spot: Result() then holds the
    // final word.
    bool Pending() const;
    // The outcome so far; final once the object is no longer pending.
    const SafeWriteResult& Result() const;
    // Bytes waiting in the temporary file.
    uint64_t Size() const;
    // Another folder whose flush this file's durability depends on, flushed with the batch:
    // a folder made for it, or the parent that holds such a folder's entry.
    void AlsoFlushFolder(const std::string& folder);

    struct State;

private:
    friend StagedReplacement StageReplacement(const std::string&, const uint8_t*, size_t,
                                              const FileIdentity&);
    friend void CommitStagedBatch(const std::vector<StagedReplacement*>&);
    std::unique_ptr<State> state_;
};

// replaces is the file the content was made from, as the caller read it, or unknown: as
// SafeWriteOptions::Replaces, checked when staged and again, in one step with the rename, when
// committed.
StagedReplacement StageReplacement(const std::string& path, const uint8_t* data, size_t size,
                                   const FileIdentity& replaces = {});
// Makes the batch's new contents durable together, renames each over its target, then
// flushes each folder once. A file whose step fails keeps its original (its temporary file is
// removed); one whose folder flush fails holds its new content, and Result().FolderFlushError
// says why it may not yet be durable. Objects that are not pending are passed over.
void CommitStagedBatch(const std::vector<StagedReplacement*>& batch);
