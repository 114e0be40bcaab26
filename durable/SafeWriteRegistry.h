// The temporary and backup files of the safe writes in hand in this process, by path, so that a
// run told to end at once (a second Ctrl-C) can remove them before it goes, and the guard that
// keeps it from ending while a file is being rewritten in place. Any thread may call any
// function; the registry is the process's.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <shared_mutex>
#include <string>

// Creates the file name in the folder (open at dirFd, reached as folder) exclusively, for
// writing, and records it in one step: a process that ends at once either finds it recorded or
// finds it not made. Gives the descriptor, or -1 with errno set.
int CreateRecordedFile(int dirFd, const std::string& folder, const std::string& name, mode_t mode);
// The name no longer needs removing: it was removed, or renamed over its file.
void ForgetRecordedFile(const std::string& folder, const std::string& name);

// Held (shared) while a file's own inode is being rewritten; the end at once waits for it.
std::shared_lock<std::shared_mutex> GuardInPlaceRewrite();

// Removes every recorded name and keeps every writer from going on: no name is created and no
// in-place rewrite starts after it, and one in progress has finished before it returns. The
// caller ends the process right after; no safe write may be made in it again.
void RemoveRecordedFilesForExit();
