// The file queue: what a drop of files and folders puts into it, in which order, and how it is
// handed out. Expected orders come from a plain recursive readdir walk written here, sorted by
// name, so the queue's own walk (an explicit stack over the platform enumerator) is checked
// against an independent one.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/TFileTask.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

void MakeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        throw std::runtime_error("mkdir " + path);
    }
}

void MakeFile(const std::string& path) {
    testsupport::WriteFileBytes(path, {'x'});
}

void MakeLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("symlink " + link);
    }
}

std::vector<std::string> QueuedPaths(const TFileTask& task) {
    std::vector<std::string> paths;
    for (int i = 0; i < task.Files.Count(); ++i) {
        paths.push_back(task.Files[i]);
    }
    return paths;
}

std::vector<std::string> Queue(const std::vector<std::string>& drop, bool includeSubFolders) {
    TFileTask task;
    task.Start(drop, includeSubFolders);
    return QueuedPaths(task);
}

bool HasImageExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return ext == ".png" || ext == ".bmp";
}

// The reference walk: names in byte order (strcmp), hidden names skipped, sub-folders without a
// full stop entered in place, links to folders not entered.
std::vector<std::string> SortedNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << folder;
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

void ReferenceWalk(const std::string& folder, bool recurse, std::vector<std::string>& out) {
    for (const std::string& name : SortedNames(folder)) {
        if (name[0] == '.') {
            continue;
        }
        const std::string path = folder + name;
        struct stat linkInfo {};
        struct stat info {};
        ::lstat(path.c_str(), &linkInfo);
        const bool isFolder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!isFolder) {
            if (HasImageExtension(name)) {
                out.push_back(path);
            }
        } else if (recurse && name.find('.') == std::string::npos && !S_ISLNK(linkInfo.st_mode)) {
            ReferenceWalk(path + "/", recurse, out);
        }
    }
}

std::vector<std::string> ReferenceQueue(const std::string& folder, bool recurse) {
    std::vector<std::string> out;
    ReferenceWalk(folder + "/", recurse, out);
    return out;
}

// A tree with every kind of entry the scan must tell apart.
class FileTaskTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.png", "b.BMP", "c.Png", "notes.txt", "png", "x.png.txt",
                                 ".hidden.png", "noext", "trailing.bmp."}) {
            MakeFile(dir_ / name);
        }
        MakeDir(dir_ / "sub");
        MakeFile(dir_ / "sub/d.png");
        MakeDir(dir_ / "sub/deeper");
        MakeFile(dir_ / "sub/deeper/e.bmp");
        MakeFile(dir_ / "sub/f.bmp");
        MakeDir(dir_ / "v1.2");  // a full stop in the name: never entered
        MakeFile(dir_ / "v1.2/g.png");
        MakeDir(dir_ / ".git");  // hidden: never entered
        MakeFile(dir_ / ".git/h.png");
        MakeDir(dir_ / "folder.png");  // a folder, whatever its extension
        MakeFile(dir_ / "folder.png/i.png");
        MakeLink(dir_ / "a.png", dir_ / "link-to-a.png");  // a link to a file is followed
        MakeLink(dir_.Path(), dir_ / "loop");              // a link to a folder is not
        MakeLink(dir_ / "sub", dir_ / "sublink");
    }

    TempDir dir_;
};

TEST_F(FileTaskTreeTest, DroppedFolderMatchesReferenceWalk) {
    for (bool recurse : {false, true}) {
        SCOPED_TRACE(recurse ? "with sub-folders" : "top folder only");
        const std::vector<std::string> expected = ReferenceQueue(dir_.Path(), recurse);
        EXPECT_EQ(Queue({dir_.Path()}, recurse), expected);
    }
}

TEST_F(FileTaskTreeTest, RecursiveScanTakesExactlyTheImagesOutsideHiddenAndDottedFolders) {
    std::vector<std::string> queued = Queue({dir_.Path()}, true);
    std::sort(queued.begin(), queued.end());
    std::vector<std::string> expected = {dir_ / "a.png",     dir_ / "b.BMP",
                                         dir_ / "c.Png",     dir_ / "link-to-a.png",
                                         dir_ / "sub/d.png", dir_ / "sub/deeper/e.bmp",
                                         dir_ / "sub/f.bmp"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(queued, expected);
}

TEST_F(FileTaskTreeTest, SubFolderFilesAreQueuedWhereTheScanMeetsTheFolder) {
    const std::vector<std::string> queued = Queue({dir_.Path()}, true);
    // The three files under sub/ form one run, and e.bmp sits inside it.
    auto first = std::find_if(queued.begin(), queued.end(),
                              [&](const std::string& p) { return p.rfind(dir_ / "sub/", 0) == 0; });
    ASSERT_NE(first, queued.end());
    ASSERT_LE(first + 3, queued.end());
    for (auto it = first; it != first + 3; ++it) {
        EXPECT_EQ(it->rfind(dir_ / "sub/", 0), 0u) << *it;
    }
}

TEST_F(FileTaskTreeTest, DroppedPathsAreTakenAsNamed) {
    struct Case {
        const char* what;
        std::vector<std::string> drop;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"hidden file dropped directly", {dir_ / ".hidden.png"}, {dir_ / ".hidden.png"}},
        {"folder with a full stop dropped directly", {dir_ / "v1.2"}, {dir_ / "v1.2/g.png"}},
        {"hidden folder dropped directly", {dir_ / ".git"}, {dir_ / ".git/h.png"}},
        {"link to a folder dropped directly",
         {dir_ / "sublink"},
         ReferenceQueue(dir_ / "sublink", false)},
        {"missing image path is still queued", {dir_ / "gone.png"}, {dir_ / "gone.png"}},
        {"other extensions are ignored",
         {dir_ / "notes.txt", dir_ / "png", dir_ / "x.png.txt"},
         {}},
        {"same file twice", {dir_ / "a.png", dir_ / "a.png"}, {dir_ / "a.png", dir_ / "a.png"}},
        {"trailing slash is not doubled", {dir_ / "v1.2/"}, {dir_ / "v1.2/g.png"}},
        {"empty drop", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Queue(c.drop, false), c.expected);
    }
}

TEST_F(FileTaskTreeTest, FileDroppedWithItsFolderIsQueuedTwiceInDropOrder) {
    std::vector<std::string> expected = {dir_ / "sub/d.png"};
    const std::vector<std::string> folder = ReferenceQueue(dir_ / "sub", false);
    expected.insert(expected.end(), folder.begin(), folder.end());
    EXPECT_EQ(Queue({dir_ / "sub/d.png", dir_ / "sub"}, false), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), dir_ / "sub/d.png"), 2);
}

// The order may not depend on the order the entries were made in (which is the order some
// file systems hand them back in): two trees made in opposite orders queue alike, in byte
// order of the names, a sub-folder's files where its name falls.
TEST(FileTaskScanTest, EntriesAreQueuedInByteOrderWhateverOrderTheyWereMadeIn) {
    const std::vector<std::string> names = {"b.png",        "a.png",     "B.png",     "a0.png",
                                            "\xC3\xA9.png", "sub/x.png", "sub/A.bmp", "a-b.png"};
    const std::vector<std::string> expected = {"B.png", "a-b.png",   "a.png",     "a0.png",
                                               "b.png", "sub/A.bmp", "sub/x.png", "\xC3\xA9.png"};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "made in reverse" : "made in list order");
        TempDir dir;
        MakeDir(dir / "sub");
        std::vector<std::string> order = names;
        if (reversed) {
            std::reverse(order.begin(), order.end());
        }
        for (const std::string& name : order) {
            MakeFile(dir / name);
        }
        std::vector<std::string> queued;
        for (const std::string& path : Queue({dir.Path()}, true)) {
            queued.push_back(path.substr(dir.Path().size() + 1));
        }
        EXPECT_EQ(queued, expected);
    }
}

TEST(FileTaskScanTest, VeryDeepTreeIsWalkedToTheBottom) {
    TempDir dir;
    constexpr int kDepth = 400;
    std::string folder = dir.Path();
    std::vector<std::string> expected;
    for (int level = 0; level < kDepth; ++level) {
        MakeFile(folder + "/x.bmp");
        expected.push_back(folder + "/x.bmp");
        folder += "/d";
        MakeDir(folder);
    }
    // Every folder holds its file and one sub-folder; the file may come before or after the
    // sub-folder's contents, so compare as sets and check the count.
    std::vector<std::string> queued = Queue({dir.Path()}, true);
    ASSERT_EQ(queued.size(), expected.size());
    std::sort(queued.begin(), queued.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(queued, expected);
}

TEST(FileTaskScanTest, FolderThatLinksBackIntoTheTreeEndsTheScan) {
    TempDir dir;
    MakeDir(dir / "a");
    MakeDir(dir / "a/b");
    MakeFile(dir / "a/b/p.png");
    MakeLink("../..", dir / "a/b/up");
    MakeLink(dir / "a", dir / "a/b/abs");
    EXPECT_EQ(Queue({dir.Path()}, true), std::vector<std::string>{dir / "a/b/p.png"});
}

TEST(FileTaskQueueTest, HandsOutEachPathOnceWithProgressOfThoseBefore) {
    TFileTask task;
    task.Files.Add("one.png");
    task.Files.Add("two.bmp");
    task.Files.Add("one.png");
    std::vector<std::string> seen;
    std::vector<float> progress;
    task.OnFile = [&](const std::string& path) {
        seen.push_back(path);
        progress.push_back(task.Progress());
    };
    EXPECT_FALSE(task.IsDone());
    for (int tick = 0; tick < 5; ++tick) {
        task.ProcessNext();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one.png", "two.bmp", "one.png"}));
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f}));
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(task.NextIndex, 3);
    EXPECT_EQ(task.Progress(), 1.0f);
}

TEST(FileTaskQueueTest, FileWhoseWorkThrowsIsPassedNotRetried) {
    TFileTask task;
    task.Files.Add("bad.png");
    task.Files.Add("good.png");
    std::vector<std::string> seen;
    task.OnFile = [&](const std::string& path) {
        seen.push_back(path);
        if (path == "bad.png") {
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(task.ProcessNext(), std::bad_alloc);
    EXPECT_EQ(task.NextIndex, 1);
    task.ProcessNext();
    EXPECT_EQ(seen, (std::vector<std::string>{"bad.png", "good.png"}));
    EXPECT_TRUE(task.IsDone());
}

TEST(FileTaskQueueTest, EmptyQueueIsDoneAtOnceAndStartRewinds) {
    TFileTask task;
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(task.Progress(), 0.0f);
    task.ProcessNext();  // no callback set, nothing queued: nothing happens
    EXPECT_EQ(task.NextIndex, 0);

    TempDir dir;
    MakeFile(dir / "a.png");
    task.Start({dir / "a.png"}, false);
    task.ProcessNext();  // no callback: the path is still handed out
    EXPECT_TRUE(task.IsDone());
    task.Start({dir / "a.png", dir / "a.png"}, false);
    EXPECT_EQ(task.NextIndex, 0);
    EXPECT_EQ(task.Files.Count(), 2);
    task.Clear();
    EXPECT_EQ(task.Files.Count(), 0);
    EXPECT_EQ(task.NextIndex, 0);
}

}  // namespace
