// The user's journal of rewrites in place. A file with several hard links is rewritten through
// its own inode, with a copy of its original beside it (SafeWriteSteps.h); a writer killed
// during the rewrite leaves the file torn, and the copy lies in one folder only, while the
// file may be met next through any of its names. Before the first byte is written, the writer
// records the inode (device and number), the file's path and the copy's path in an entry of
// its own, made durable; the entry goes once the rewrite has ended. Every run of the command
// line and every start of the window replays what is left: a torn file is put back from its
// copy through whichever of its names still reaches it, so a later run over any folder finds
// it whole.
//
// The journal is a folder, $XDG_STATE_HOME/quillarex-alpha/rewrites (or
// ~/.local/state/quillarex-alpha/rewrites), one file per rewrite. A live writer holds its
// entry's flock lock for the whole rewrite, so a replay passes over it. Where the folder
// cannot be made or written (no home folder, a read-only one), rewrites go on without an
// entry, and only a run over the copy's own folder puts the file back (SafeWriteLeftovers.h).
// Every function may be called from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The journal's folder for these environment values (empty when unset); empty when neither
// is an absolute path.
std::string RewriteJournalFolder(const std::string& xdgStateHome, const std::string& home);
// The same for this process's environment.
std::string RewriteJournalFolderFromEnvironment();

// One rewrite's entry: recorded before the rewrite's first write, removed when the object goes
// unless Keep() says the copy is needed.
class RewriteRecord {
public:
    RewriteRecord() = default;
    ~RewriteRecord();
    RewriteRecord(const RewriteRecord&) = delete;
    RewriteRecord& operator=(const RewriteRecord&) = delete;

    // Records and flushes the entry; false when the journal cannot be written (the rewrite
    // then goes on without it).
    bool Record(uint64_t device, uint64_t inode, const std::string& filePath,
                const std::string& copyPath);
    // The rewrite failed and its copy stays: the entry stays with it, for a later replay.
    void Keep();

private:
    std::string folder_;
    std::string name_;
    int fd_ = -1;
};

struct JournalReplay {
    std::vector<std::string> Restored;  // files put back from their copies, by the path used
    // Entries whose file could not be reached or put back, or was not to be: the copy's path,
    // by inode. Live: the entry's writer is still at work on the file.
    struct Unresolved {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        std::string CopyPath;
        bool Live = false;
    };
    std::vector<Unresolved> Left;
};

// Puts back every torn file of a dead writer's entry and removes the entry. An entry's file is
// reached through its recorded path while that still names the inode, else through any of
// alsoLookAt that does (the files a run is about to work on). With putBack false (a dry run)
// nothing is changed, and every entry is given as Left.
JournalReplay ReplayRewriteJournal(const std::vector<std::string>& alsoLookAt = {},
                                   bool putBack = true);
