/*
 * Turns the paths of a run into file entries, then answers questions about them: which are
 * duplicates, which name one file on disk, and which folders will be written to. CollectFiles
 * makes the entries and the other public functions take them as input. Sameness of source files is
 * judged by device and inode where stat succeeds, while outputs are compared as text. An empty
 * Output means the file is replaced in place, and every step here keeps that meaning.
 */
#include "app/cli/FileList.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "app/TFileTask.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

// The empty result must stay empty, as it marks an in-place file; joining regardless would turn it
// into a relative path.
std::string OutputFor(const std::string& outputDir, const std::string& relative) {
    return outputDir.empty() ? std::string() : IncludeTrailingPathDelimiter(outputDir) + relative;
}

void AddFolder(const std::string& folder, bool recursive, const std::string& outputDir,
               std::vector<FileEntry>& files) {
    TFileTask task;
    task.EnterDottedFolders = true;
    task.Collect({folder}, recursive);
    const std::string prefix = IncludeTrailingPathDelimiter(folder);
    for (int32_t i = 0; i < task.Files.Count(); ++i) {
        const std::string& path = task.Files[i];
        // What lies below the folder is kept, so the output mirrors its subfolders: "art/ui/a.png"
        // collected from "art" with output "out" goes to "out/ui/a.png". The cut relies on
        // collected paths starting with prefix.
        std::string below = path.substr(prefix.size());
        std::string output = OutputFor(outputDir, below);
        files.push_back({path, std::move(below), std::move(output), {}});
    }
}

// Two files of the run must not end in one output; the later one is not written.
void MarkOutputClashes(std::vector<FileEntry>& files) {
    std::map<std::string, std::string> owners;
    for (FileEntry& file : files) {
        if (file.Output.empty()) {
            continue;
        }
        auto [it, inserted] = owners.emplace(file.Output, file.Path);
        // The first path to claim an output owns it. With "a/x.png" and "b/x.png" both going to
        // "out/x.png", the second records "a/x.png"; the same path given twice is no clash.
        if (!inserted && it->second != file.Path) {
            file.OutputTakenBy = it->second;
        }
    }
}

// Follows links, so a linked file yields its target's folder. When realpath fails, as for an
// output not yet created, the folder is taken as spelled.
std::string RealFolderOf(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? ExtractFilePath(real.get()) : ExtractFilePath(path);
}

// RealFolderOf for many files of few folders: a file that is not itself a link lies in its
// folder's real folder, which is resolved once per folder (realpath reads every component of
// a path, a few system calls each, which for thousands of files was a noticeable part of a
// run before its first file started).
class RealFolders {
public:
    std::string Of(const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            return RealFolderOf(path);
        }
        const std::string folder = ExtractFilePath(path);
        // The key is the folder as spelled, and a failed lookup is remembered too, so each
        // spelling is resolved once.
        auto [it, inserted] = real_.try_emplace(folder);
        if (inserted) {
            // realpath fails on an empty string, so a bare file name is looked up through the
            // current folder.
            const std::string named = folder.empty() ? "." : folder;
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(named.c_str(), nullptr),
                                                             &std::free);
            it->second = real ? IncludeTrailingSlash(real.get()) : folder;
        }
        return it->second;
    }

private:
    static std::string IncludeTrailingSlash(std::string folder) {
        // realpath ends only the root with a slash; the test keeps "/" from becoming "//".
        if (folder.empty() || folder.back() != '/') {
            folder += '/';
        }
        return folder;
    }

    std::map<std::string, std::string> real_;
};

}  // namespace

std::vector<FileEntry> CollectFiles(const std::vector<std::string>& paths, bool recursive,
                                    const std::string& outputDir) {
    std::vector<FileEntry> files;
    for (const std::string& path : paths) {
        if (DirectoryExists(path)) {
            AddFolder(path, recursive, outputDir, files);
        } else {
            // Anything that is not a folder becomes an entry unchecked, even a path that does not
            // exist. Only its name is kept for the output, so files from different folders can
            // clash.
            const std::string name = ExtractFileName(path);
            files.push_back({path, name, OutputFor(outputDir, name), {}});
        }
    }
    MarkOutputClashes(files);
    return files;
}

std::vector<FileEntry> TakeEachFileOnce(std::vector<FileEntry> files) {
    // Output is part of the key: one file going to two outputs stays twice, while links or other
    // spellings with the same output are dropped after the first. That also drops an entry marked
    // as a clash merely because its source was spelled differently, such as "./a.png" after
    // "a.png".
    std::set<std::tuple<dev_t, ino_t, std::string>> seenFiles;
    std::set<std::pair<std::string, std::string>> seenPaths;
    std::vector<FileEntry> once;
    for (FileEntry& file : files) {
        struct stat st {};
        const bool first = ::stat(file.Path.c_str(), &st) == 0
                               ? seenFiles.emplace(st.st_dev, st.st_ino, file.Output).second
                               : seenPaths.emplace(file.Path, file.Output).second;
        if (first) {
            once.push_back(std::move(file));
        }
    }
    return once;
}

// Groups hold indexes into files, valid only while that vector keeps its order. If entries 0 and 2
// are one file, the result is {0, 2}, {1}; a file that stat fails on gets a group of its own.
std::vector<std::vector<size_t>> GroupSameFiles(const std::vector<FileEntry>& files) {
    std::vector<std::vector<size_t>> groups;
    std::map<std::pair<dev_t, ino_t>, size_t> groupOfFile;
    for (size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        if (::stat(files[i].Path.c_str(), &st) == 0) {
            // groups.size() is the index the new group will have, so this must come before the
            // push_back below.
            auto [it, inserted] =
                groupOfFile.emplace(std::make_pair(st.st_dev, st.st_ino), groups.size());
            if (!inserted) {
                groups[it->second].push_back(i);
                continue;
            }
        }
        groups.push_back({i});
    }
    return groups;
}

std::vector<std::string> FoldersWrittenTo(const std::vector<FileEntry>& files) {
    std::set<std::string> seen;
    std::vector<std::string> folders;
    RealFolders real;
    for (const FileEntry& file : files) {
        std::string folder = real.Of(file.Output.empty() ? file.Path : file.Output);
        if (folder.empty()) {
            folder = "./";
        }
        // The set takes a copy, which leaves folder free to be moved; the vector keeps the order
        // of first use.
        if (seen.insert(folder).second) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}
