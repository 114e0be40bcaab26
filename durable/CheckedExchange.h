// The last step of a replacement by rename, made so that it replaces only the file that was
// read. Where the file system can swap two names in one step (renameat2 with
// RENAME_EXCHANGE), the new file and the original trade names, and the file that was swapped
// out is then checked: if it is not the one read, the two are swapped back at once, so the
// other writer's file keeps its name and never stops being whole. Where the swap is refused
// (some network and FUSE file systems), the file under the name is checked just before a
// plain rename: a save that lands between that check and the rename, a few system calls
// later, is then still lost. Internal to the platform library; any thread may call it.
#pragma once

#include <string>

#include "core/UniqueFd.h"
#include "durable/FileIdentity.h"

namespace safewrite {

enum class ExchangeResult {
    // The new file has the name. When swapped, the original now has the temporary name
    // (swapped is true), so the replacement can still be undone; otherwise it is gone.
    Replaced,
    // The name no longer holds the file read (or nothing at all): nothing was replaced, and
    // the temporary file still has its own name.
    Changed,
    // The same, because the name now holds something that is not a regular file.
    NotRegularFile,
    // A system call failed (errno set); nothing was replaced.
    Failed,
};

struct Exchange {
    ExchangeResult result = ExchangeResult::Failed;
    bool swapped = false;
    // Failed with another writer's file left under the temporary name, and the new file under
    // the name: neither can be moved any more, and the temporary name must not be removed.
    bool otherUnderTemp = false;
    // The file replaced, open and locked (FileLock.h) until the caller lets it go, so that a
    // clean-up passes over it under its temporary name, and so that the caller decides where
    // its blocks are freed (DeferredClose.h).
    UniqueFd replaced;
};

// Gives tempName's file the name `name` in the folder dirFd, if name still holds the file
// whose identity is read.
Exchange ExchangeIfUnchanged(int dirFd, const std::string& tempName, const std::string& name,
                             const FileIdentity& read);
// Gives tempName's file the name `name`, which held nothing when the write began: Changed
// when a file has appeared there meanwhile, which is then left alone.
ExchangeResult RenameToFreeName(int dirFd, const std::string& tempName, const std::string& name);
// Puts the original back under its name after a Replaced with swapped set; false (errno set)
// when the system refuses, and the new file then keeps the name.
bool SwapBack(int dirFd, const std::string& tempName, const std::string& name);

}  // namespace safewrite
