// Replaces a file's content so that a failure at any step leaves the original byte for byte:
// the new content goes to a hidden temporary file in the same folder, is flushed, renamed over
// the original, and the folder is flushed. Read-only files (no owner write bit, or not writable
// by this user) are left alone even for root. Permission bits (and the owner where allowed) are
// kept; a path through a symbolic link rewrites the link's target; a file with several hard
// links is rewritten through its own inode, with a backup copy kept until the write succeeded.
//
// Several writers, in this process or in others (two runs of the command line, the window
// beside one), may write in one folder at once: every temporary or backup file is held with an
// flock lock from its creation to its end, which tells the leftover clean-up
// (SafeWriteLeftovers.h) that its writer is alive, and a hard-linked file is itself locked for
// its whole rewrite, so two writers never write into one inode at once. What flock does not
// cover, and what then happens, is said in FileLock.h. Every function may be called from any
// thread; two threads must not write one target at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "durable/FileIdentity.h"

// Why a file was left as it was: before any step was tried, or (Changed) because the file to
// be replaced was no longer the one the caller read, found at any step up to the replacement.
enum class SafeWriteRefusal { None, ReadOnly, NotRegularFile, BrokenLink, BadArguments, Changed };

struct SafeWriteResult {
    bool Written = false;
    int Error = 0;  // the system's error number of the step that failed; 0 when written
    // Written, but the folder flush after the rename failed with this error and the original
    // could not be put back: the file holds its new content, complete, and a crash before the
    // folder reaches the disk may still bring back the old one. 0 otherwise.
    int FolderFlushError = 0;
    SafeWriteRefusal Refusal = SafeWriteRefusal::None;
    std::string Folder;  // the folder that holds the file, after following a link
};

struct SafeWriteOptions {
    // The caller flushes the folder itself later (FlushFolderAt), once for many files. Each
    // file is still flushed before it is renamed, so after a crash a name holds either its old
    // or its new content, complete; only which of the two is not yet settled.
    bool DeferFolderFlush = false;
    // The file the new content was made from, as the caller read it (taken from the open
    // descriptor it read through). When known, only that file is replaced: a file whose
    // identity has changed since (a save by another program in place or by rename, a link
    // switched to another file, the file removed) is left as the other writer left it, and the
    // result says Changed. The last check and the replacement are one step where the file
    // system can swap two names (CheckedExchange.h). When not known, the file found at the
    // start of the write is replaced, whatever happened to it before.
    FileIdentity Replaces;
};

SafeWriteResult ReplaceFile(const std::string& path, const uint8_t* data, size_t size,
                            const SafeWriteOptions& options = {});
// Returns true when the file now holds exactly the given bytes; false when it was left as it
// was (and no temporary file remains).
bool ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size);
// Makes the renames done in a folder durable; false when the folder cannot be flushed.
bool FlushFolderAt(const std::string& folder);
// A short text for a person: "read-only file", "changed while being fixed", or the system's
// text for the error.
std::string DescribeSafeWrite(const SafeWriteResult& result);

// Test seam: the steps at which a write can be made to fail, or be held, on purpose. A write
// by rename meets CreateTemp, Write, FlushFile, Rename and FlushFolder in turn; a rewrite in
// place meets CreateTemp, Write, FlushFile and FlushFolder for its copy of the original, then
// Write and FlushFile for the file itself; a staged batch (StagedReplacement.h) meets
// CreateTemp and Write per file when staged, then FlushFile and Rename per file and
// FlushFolder per folder when committed.
enum class SafeWriteStep { CreateTemp, Write, FlushFile, Rename, FlushFolder };

// The step's name as written above, for the tests that hold or fail a write at it.
constexpr const char* SafeWriteStepName(SafeWriteStep step) {
    switch (step) {
        case SafeWriteStep::CreateTemp:
            return "CreateTemp";
        case SafeWriteStep::Write:
            return "Write";
        case SafeWriteStep::FlushFile:
            return "FlushFile";
        case SafeWriteStep::Rename:
            return "Rename";
        case SafeWriteStep::FlushFolder:
            return "FlushFolder";
    }
    return "?";
}

// When set, called before each step; returning false makes that step fail as if the system
// had refused it; a hook may also wait before it returns, to hold the writer at that step
// (locks it holds stay held). Tests only; empty in the program. The hook is the process's: it
// is called on whichever thread writes, and may be set or cleared while other threads write.
void SetSafeWriteFaultHook(std::function<bool(SafeWriteStep)> hook);
