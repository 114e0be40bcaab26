// The files one run works on, collected from the command line's PATHs the way a drop on the
// window collects them, each with where its result goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FileEntry {
    std::string Path;
    // Its path below the PATH it was found under; its file name for a file named directly.
    std::string Below;
    // Where the result is written; empty to replace the file itself.
    std::string Output;
    // Set when another file of the run already writes this output: the file is not written.
    std::string OutputTakenBy;
};

// PATHs are taken in the order given. Folders are searched (their sub-folders too when
// recursive) for ".png" and ".bmp" files in byte order of the names, passing over what a drop
// passes over except sub-folders with a full stop in their name ("ui.v2", "1.0"), which are
// entered unless hidden (".git"); a PATH naming a file is taken whatever its extension, so that it
// is reported, and so is a PATH naming nothing (its result says it cannot be read). With an output
// folder, each file's result goes to the same place below it as the file has below the PATH it was
// found under.
std::vector<FileEntry> CollectFiles(const std::vector<std::string>& paths, bool recursive,
                                    const std::string& outputDir);

// The files with each file once: a later entry that names a file an earlier one names (a file
// named twice, reached from two PATHs, or by another hard link) and whose result goes to the
// same place is dropped, so that a dry run, which writes nothing, decides as the run does.
// Entries that name nothing are compared by their paths.
std::vector<FileEntry> TakeEachFileOnce(std::vector<FileEntry> files);

// Files of a run that name the same file (hard links, or a file reached twice) are worked on
// one after the other, by one worker, so a run gives the same results on one thread as on
// many. Each group lists entry indexes in the order found; groups are in the order of their
// first entry.
std::vector<std::vector<size_t>> GroupSameFiles(const std::vector<FileEntry>& files);

// The folders whose entries a run replaces, once each, after following links.
std::vector<std::string> FoldersWrittenTo(const std::vector<FileEntry>& files);
