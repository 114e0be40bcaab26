// What tells one state of a file from another without reading it: the inode (device and
// number), the size, and the modification and change times. A writer that replaces a file it
// read compares the file it is about to replace with the identity taken when it read it: a
// save by another program in place changes the size or the times (the change time moves with
// every write, and no program can set it back), one by rename or a swapped link brings another
// inode. Times are as fine as the kernel keeps them: where it stamps files from a coarse clock
// (a tick of a few milliseconds, on kernels without fine-grained file times), a save of the
// same size within the tick of the read looks the same. Plain values; any thread may use them.
#pragma once

#include <sys/stat.h>

#include <cstdint>

struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Size = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanoseconds = 0;
    int64_t ChangedSeconds = 0;
    int64_t ChangedNanoseconds = 0;
    bool Known = false;  // false: nothing was read, so there is nothing to compare with

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st);
// True when st is the very state of the file the identity was taken of.
bool StillTheFileRead(const FileIdentity& read, const struct stat& st);
// The same inode, whatever its content now.
bool SameInode(const FileIdentity& read, const struct stat& st);
