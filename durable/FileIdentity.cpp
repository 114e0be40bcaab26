/*
 * Reduces a stat result to a comparable identity, against which a later stat is checked for the
 * same state or just the same inode.
 */
#include "durable/FileIdentity.h"

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity identity;
    identity.Device = static_cast<uint64_t>(st.st_dev);
    identity.Inode = static_cast<uint64_t>(st.st_ino);
    identity.Size = static_cast<uint64_t>(st.st_size);
    identity.ModifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    identity.ModifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    identity.ChangedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    identity.ChangedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    // Part of the comparison: a default identity has false here, so StillTheFileRead rejects it
    // whatever st holds.
    identity.Known = true;
    return identity;
}

bool StillTheFileRead(const FileIdentity& read, const struct stat& st) {
    return S_ISREG(st.st_mode) && IdentityOf(st) == read;
}

bool SameInode(const FileIdentity& read, const struct stat& st) {
    return read.Device == static_cast<uint64_t>(st.st_dev) &&
           read.Inode == static_cast<uint64_t>(st.st_ino);
}
