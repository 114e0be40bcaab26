#include "app/TFileTask.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/fix/ImageFormats.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

// One folder of a scan in progress: its entries are read in one go so that no directory
// handle stays open per level, which lets a very deep tree be walked without running out of
// descriptors; the scan resumes after the sub-folder at the entry that follows it. Entries are
// kept in byte order of their names, so a tree gives the same order on every file system and
// in every checkout, whatever order the directory hands them out in.
struct FolderFrame {
    std::string Folder;  // ends in "/"
    std::vector<TSearchRec> Entries;
    size_t Next = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool HasIdentity = false;
};

bool ReadFolderEntries(const std::string& folder, std::vector<TSearchRec>& entries) {
    TFolderEnumerator enumerator;
    TSearchRec rec;
    if (!enumerator.FindFirst(folder, rec)) {
        return false;
    }
    do {
        entries.push_back(rec);
    } while (enumerator.FindNext(rec));
    enumerator.FindClose();
    std::sort(entries.begin(), entries.end(), [](const TSearchRec& a, const TSearchRec& b) {
        return std::strcmp(a.Name.c_str(), b.Name.c_str()) < 0;
    });
    return true;
}

bool IsOnScanPath(const std::vector<std::unique_ptr<FolderFrame>>& stack, const TSearchRec& rec) {
    return std::any_of(stack.begin(), stack.end(), [&](const std::unique_ptr<FolderFrame>& f) {
        return f->HasIdentity && f->Device == rec.Device && f->Inode == rec.Inode;
    });
}

// A sub-folder is entered only when it has no full stop in its name (unless dotted folders
// are entered); a link to a folder is never entered (it could loop or lead out of the dropped
// tree), nor is a folder that is already being scanned further up (a bind mount can make a
// tree contain itself). Hidden folders never get this far.
bool ShouldEnter(const std::vector<std::unique_ptr<FolderFrame>>& stack, const TSearchRec& rec,
                 bool enterDotted) {
    return (enterDotted || ExtractFileExt(rec.Name).empty()) && !rec.IsSymLink &&
           !IsOnScanPath(stack, rec);
}

}  // namespace

void TFileTask::Start(const std::vector<std::string>& paths, bool includeSubFolders) {
    Collect(paths, includeSubFolders);
    NextIndex = 0;
}

void TFileTask::Collect(const std::vector<std::string>& paths, bool includeSubFolders) {
    Files.Clear();
    includeSubFolders_ = includeSubFolders;
    for (const std::string& path : paths) {
        AddPath(path);
    }
}

void TFileTask::ProcessNext() {
    if (NextIndex < 0 || NextIndex >= Files.Count()) {
        return;
    }
    const std::string path = Files[NextIndex];
    // Advancing on the way out keeps Progress, read inside OnFile, at the files handed out
    // before this one, and still moves past a file whose processing throws.
    struct AdvanceOnExit {
        int32_t& index;
        ~AdvanceOnExit() { ++index; }
    } advance{NextIndex};
    if (OnFile) {
        OnFile(path);
    }
}

bool TFileTask::IsDone() const {
    return NextIndex >= Files.Count();
}

float TFileTask::Progress() const {
    if (Files.Count() == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(NextIndex) / static_cast<double>(Files.Count()));
}

void TFileTask::Clear() {
    Files.Clear();
    NextIndex = 0;
}

void TFileTask::AddPath(const std::string& path) {
    // A dropped folder is scanned whatever its name; a dropped link is taken as the user named
    // it, so a link to a folder is scanned too.
    if (DirectoryExists(path)) {
        ScanFolder(IncludeTrailingPathDelimiter(path));
    } else {
        AddFile(path);
    }
}

void TFileTask::ScanFolder(const std::string& folder) {
    std::vector<std::unique_ptr<FolderFrame>> stack;
    auto enter = [&stack](const std::string& path) {
        auto frame = std::make_unique<FolderFrame>();
        frame->Folder = path;
        if (!ReadFolderEntries(path, frame->Entries)) {
            return;  // a folder that cannot be read contributes nothing
        }
        frame->HasIdentity = FolderIdentity(path, frame->Device, frame->Inode);
        stack.push_back(std::move(frame));
    };
    enter(folder);
    while (!stack.empty()) {
        FolderFrame& frame = *stack.back();
        if (frame.Next == frame.Entries.size()) {
            stack.pop_back();
            continue;
        }
        const TSearchRec& rec = frame.Entries[frame.Next++];
        if ((rec.Attr & faHidden) != 0 || rec.Name == "." || rec.Name == "..") {
            continue;
        }
        if ((rec.Attr & faDirectory) == 0) {
            AddFile(frame.Folder + rec.Name);
        } else if (includeSubFolders_ && ShouldEnter(stack, rec, EnterDottedFolders)) {
            enter(frame.Folder + rec.Name + "/");
        }
    }
}

void TFileTask::AddFile(const std::string& path) {
    if (FindImageFormat(path) != nullptr) {
        Files.Add(path);
    }
}
