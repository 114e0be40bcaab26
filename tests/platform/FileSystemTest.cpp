// Existence tests, the working folder, the executable's folder and folder enumeration, on real
// folders made by each test (links, FIFOs, read-only and hidden entries, vanished entries and a
// tree deeper than one system call accepts).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

// The tests build small trees with raw system calls and then ask the platform functions about
// them, so expected results do not come from the code under test. Enumerate gathers one complete
// FindFirst, FindNext, FindClose pass into a map by name, which most enumeration tests compare
// with what they created. FolderOfEveryKind supplies a shared set of entries, made afresh for each
// test that uses it. Tests that change the working folder or the umask put it back, since both
// belong to the whole process.
void MakeFile(const std::string& path) {
    testsupport::WriteFileBytes(path, {1, 2, 3});
}

std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so the pointer is released
    // with free. A path that cannot be resolved gives an empty string.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::map<std::string, TSearchRec> Enumerate(const std::string& folder) {
    std::map<std::string, TSearchRec> entries;
    TFolderEnumerator enumerator;
    TSearchRec rec;
    for (bool more = enumerator.FindFirst(folder, rec); more; more = enumerator.FindNext(rec)) {
        // The map would silently merge a name listed twice, so duplicates are checked before the
        // entry is stored.
        EXPECT_EQ(entries.count(rec.Name), 0u) << "listed twice: " << rec.Name;
        entries[rec.Name] = rec;
    }
    enumerator.FindClose();
    return entries;
}

// A folder holding one entry of every kind the scan can meet.
class FolderOfEveryKind : public testing::Test {
protected:
    void SetUp() override {
        MakeFile(dir_ / "a.png");
        MakeFile(dir_ / ".hidden.png");
        MakeFile(dir_ / "ro.bmp");
        // The mode is changed after the content is written, because a file that is already
        // read-only could not be opened for writing by an ordinary user.
        ASSERT_EQ(::chmod((dir_ / "ro.bmp").c_str(), 0444), 0);
        ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir_ / ".git").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir_ / "v1.2").c_str(), 0755), 0);
        // The target is relative to the folder that holds the link, not to the working folder of
        // the test.
        ASSERT_EQ(::symlink("sub", (dir_ / "link_to_sub").c_str()), 0);
        ASSERT_EQ(::symlink("a.png", (dir_ / "link_to_file.png").c_str()), 0);
        // Creating a link does not require its target to exist, which is how the dangling entry
        // comes about.
        ASSERT_EQ(::symlink("nowhere.png", (dir_ / "dangling.png").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0644), 0);
        ASSERT_EQ(::symlink("pipe.png", (dir_ / "link_to_pipe.png").c_str()), 0);
    }

    TempDir dir_;
};

TEST_F(FolderOfEveryKind, ExistenceTestsFollowLinksAndKnowOnlyRegularFilesAsFiles) {
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    // The rows "sub" and "sub/" must agree, and "a.png/x" tries to pass through a file as if it
    // were a folder. The empty path names nothing.
    const Case cases[] = {
        {dir_ / "a.png", true, false},
        {dir_ / "ro.bmp", true, false},
        {dir_ / "sub", false, true},
        {dir_ / "sub/", false, true},
        {dir_ / "link_to_sub", false, true},
        {dir_ / "link_to_file.png", true, false},
        {dir_ / "dangling.png", false, false},
        {dir_ / "pipe.png", false, false},  // a FIFO is no file: opening it could hang
        {dir_ / "link_to_pipe.png", false, false},
        {dir_ / "missing.png", false, false},
        {dir_ / "a.png/x", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(c.path), c.folder) << c.path;
    }
}

TEST_F(FolderOfEveryKind, EnumerationReportsEveryEntryWithItsAttributes) {
    struct Expected {
        const char* name;
        uint32_t attr;
        bool link;
    };
    // A leading dot makes an entry hidden, including "." and "..", but the dot inside "v1.2" does
    // not. Links carry the attributes of their target, so link_to_sub is a directory. A dangling
    // link and a FIFO are still listed, with no attributes set.
    const Expected expected[] = {
        {".", faHidden | faDirectory, false},
        {"..", faHidden | faDirectory, false},
        {"a.png", 0, false},
        {".hidden.png", faHidden, false},
        {"ro.bmp", faReadOnly, false},
        {"sub", faDirectory, false},
        {".git", faHidden | faDirectory, false},
        {"v1.2", faDirectory, false},
        {"link_to_sub", faDirectory, true},
        {"link_to_file.png", 0, true},
        {"dangling.png", 0, true},
        {"pipe.png", 0, false},
        {"link_to_pipe.png", 0, true},
    };
    const auto entries = Enumerate(dir_.Path());
    // SetUp makes eleven entries, and "." and ".." bring the total to thirteen. With equal sizes
    // and every expected name found below, there can be no extra entry.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (const Expected& e : expected) {
        auto it = entries.find(e.name);
        ASSERT_NE(it, entries.end()) << e.name;
        EXPECT_EQ(it->second.Attr, e.attr) << e.name;
        EXPECT_EQ(it->second.IsSymLink, e.link) << e.name;
    }

    // A link reports the identity of what it names, so a scan can tell a loop.
    uint64_t device = 0;
    uint64_t inode = 0;
    ASSERT_TRUE(FolderIdentity(dir_ / "sub", device, inode));
    EXPECT_EQ(entries.at("link_to_sub").Device, device);
    EXPECT_EQ(entries.at("link_to_sub").Inode, inode);
    EXPECT_EQ(entries.at("sub").Inode, inode);
    // The same two variables are filled again, now with the identity of the enumerated folder
    // itself, which "." must report.
    ASSERT_TRUE(FolderIdentity(dir_.Path(), device, inode));
    EXPECT_EQ(entries.at(".").Inode, inode);
    EXPECT_EQ(entries.at("link_to_file.png").Inode, entries.at("a.png").Inode);
}

TEST_F(FolderOfEveryKind, EnumerationWorksWithOrWithoutTrailingDelimiter) {
    EXPECT_EQ(Enumerate(dir_.Path() + "/").size(), Enumerate(dir_.Path()).size());
    EXPECT_EQ(Enumerate(dir_ / "link_to_sub").size(), 2u);  // "." and ".." of the empty folder
}

TEST(FolderEnumerator, FolderThatCannotBeReadGivesNothing) {
    TempDir dir;
    MakeFile(dir / "file.png");
    TFolderEnumerator enumerator;
    TSearchRec rec;
    EXPECT_FALSE(enumerator.FindFirst(dir / "missing", rec));
    // After a failed FindFirst there is no open folder, and FindNext has to answer false instead
    // of reading from one.
    EXPECT_FALSE(enumerator.FindNext(rec));
    // The enumerator is used again without FindClose, so a failed start must leave it ready for
    // another.
    EXPECT_FALSE(enumerator.FindFirst(dir / "file.png", rec));
    EXPECT_FALSE(enumerator.FindFirst("", rec));
}

// Entries removed after the folder was read are passed over, not reported and not fatal.
TEST(FolderEnumerator, EntriesThatVanishArePassedOver) {
    TempDir dir;
    for (int i = 0; i < 100; ++i) {
        MakeFile(dir / ("f" + std::to_string(i) + ".png"));
    }
    TFolderEnumerator enumerator;
    TSearchRec rec;
    // One entry is taken before the deletions so that the folder is already open when its files
    // disappear. Which entry comes first depends on the file system.
    ASSERT_TRUE(enumerator.FindFirst(dir.Path(), rec));
    const std::string first = rec.Name;
    for (int i = 0; i < 100; ++i) {
        ::unlink((dir / ("f" + std::to_string(i) + ".png")).c_str());
    }
    int later = 0;
    while (enumerator.FindNext(rec)) {
        EXPECT_TRUE(rec.Name == "." || rec.Name == "..") << rec.Name;
        ++later;
    }
    // Both dot entries may still follow, or just one if FindFirst already returned the other, so
    // the count has an upper bound and no exact value.
    EXPECT_LE(later, 2);
    EXPECT_NE(first, "");
}

TEST(FolderIdentity, NamesFoldersOnly) {
    TempDir dir;
    MakeFile(dir / "file");
    // The link points back at the folder that contains it, the simplest loop a recursive scan can
    // meet. Equal device and inode numbers are what reveal it.
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir / "self").c_str()), 0);
    uint64_t device = 0, inode = 0, linkDevice = 0, linkInode = 0;
    EXPECT_TRUE(FolderIdentity(dir.Path(), device, inode));
    EXPECT_TRUE(FolderIdentity(dir / "self", linkDevice, linkInode));
    EXPECT_EQ(device, linkDevice);
    EXPECT_EQ(inode, linkInode);
    EXPECT_FALSE(FolderIdentity(dir / "file", device, inode));
    EXPECT_FALSE(FolderIdentity(dir / "missing", device, inode));
}

// Removes a tree that may be deeper than one path can name, working relative to open folders.
void RemoveTreeAt(int parentFd, const std::string& name) {
    // O_NOFOLLOW keeps the removal inside the tree: a link to a folder is not opened, and so not
    // emptied.
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // The directory stream takes over the descriptor. It stays usable for the calls relative
        // to it inside the loop, and closedir closes it, so there is no separate close.
        DIR* dirp = ::fdopendir(fd);
        while (dirent* entry = ::readdir(dirp)) {
            std::string child = entry->d_name;
            // Without AT_REMOVEDIR, unlinkat removes files and links but fails on a folder. That
            // failure is the sign to descend, and the recursive call removes the emptied folder at
            // its end.
            if (child != "." && child != ".." && ::unlinkat(fd, child.c_str(), 0) != 0) {
                RemoveTreeAt(fd, child);
            }
        }
        ::closedir(dirp);
    }
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

TEST(FolderEnumerator, TreeDeeperThanOnePathCallAccepts) {
    TempDir dir;
    // 200 characters stay within the usual limit of 255 for one name, so it is the whole path that
    // becomes too long and not a component.
    const std::string component(200, 'd');
    std::string path = dir.Path();
    int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Each level adds 201 characters, the slash included. With a PATH_MAX of 4096 the loop runs
    // until the path has at least 5096, roughly 25 levels.
    while (path.size() < PATH_MAX + 1000) {
        // Folders are made relative to the open parent, because the full path soon exceeds what
        // mkdir accepts.
        ASSERT_EQ(::mkdirat(fd, component.c_str(), 0755), 0);
        int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        // The text of the path grows alongside the open folder. It is not used for a system call
        // here but handed to the functions under test below.
        path += "/" + component;
    }
    int file = ::openat(fd, "deep.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    EXPECT_TRUE(DirectoryExists(path));
    EXPECT_TRUE(DirectoryExists(path + "/"));
    EXPECT_TRUE(FileExists(path + "/deep.png"));
    EXPECT_FALSE(FileExists(path + "/missing.png"));
    uint64_t device = 0, inode = 0;
    EXPECT_TRUE(FolderIdentity(path, device, inode));
    const auto entries = Enumerate(path + "/");
    // The innermost folder holds "deep.png" besides "." and "..".
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.count("deep.png"), 1u);

    int top = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The tree is taken down before dir goes out of scope, so that the temporary folder is empty
    // by then.
    RemoveTreeAt(top, component);
    ::close(top);
}

TEST(WorkingFolder, ChangesOnlyToAnExistingFolder) {
    TempDir dir;
    const std::string before = GetCurrentDir();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(SetCurrentDir(dir.Path()));
    // The system reports the working folder with links resolved, so the temporary path has to be
    // resolved too before comparing.
    EXPECT_EQ(GetCurrentDir(), RealPath(dir.Path()));
    EXPECT_FALSE(SetCurrentDir(dir / "missing"));
    EXPECT_FALSE(SetCurrentDir(""));
    // Neither refused change may have moved the working folder.
    EXPECT_EQ(GetCurrentDir(), RealPath(dir.Path()));
    // Later tests in this process rely on the old folder, and the current one disappears with dir.
    EXPECT_TRUE(SetCurrentDir(before));
}

TEST(ExecutableFolder, HoldsTheRunningTestProgram) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(DirectoryExists(folder));
    // This ties the test to the name of its program: renaming the test_platform target means
    // changing it here.
    EXPECT_TRUE(FileExists(folder + "/test_platform"));
}

// A folder counts as writable only with its owner's write bit, even for root, who may write
// anything: a system install's folder is 0555 or not the user's.
TEST(FolderWritable, NeedsTheOwnersWriteBitAndWriteAccess) {
    TempDir dir;
    const struct {
        const char* name;
        mode_t mode;
        bool writable;
    } cases[] = {{"open", 0755, true},
                 {"private", 0700, true},
                 {"shared", 0777, true},
                 {"read-only", 0555, false},
                 {"no-owner-bit", 0575, false}};
    for (const auto& c : cases) {
        const std::string folder = dir / c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // The mode is set by chmod because mkdir's mode is cut by the umask: under 022, 0777 would
        // become 0755.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        EXPECT_EQ(FolderWritable(folder), c.writable) << c.name;
    }
    ASSERT_EQ(::symlink("open", (dir / "link").c_str()), 0);
    EXPECT_TRUE(FolderWritable(dir / "link"));
    MakeFile(dir / "file");
    EXPECT_FALSE(FolderWritable(dir / "file"));
    EXPECT_FALSE(FolderWritable(dir / "missing"));
    EXPECT_FALSE(FolderWritable(""));
}

TEST(ForcePrivateDirectories, MakesEveryMissingFolderPrivateAndLeavesTheOthers) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "kept").c_str(), 0755), 0);
    const mode_t umaskBefore = ::umask(0277);  // would take the owner's bits from mkdir's mode
    // With this umask a plain mkdir with mode 0700 would give 0500, and the second folder could
    // not be made inside the first by an ordinary user. The umask is restored before the result is
    // asserted, so a failure cannot carry it into other tests.
    const bool made = ForcePrivateDirectories(dir / "kept/one/two/");
    ::umask(umaskBefore);
    ASSERT_TRUE(made);
    struct stat st {};
    for (const char* folder : {"kept/one", "kept/one/two"}) {
        ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        // The mask 07777 also covers the set-id and sticky bits, so none of those may be set
        // either.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    ASSERT_EQ(::stat((dir / "kept").c_str(), &st), 0);
    // The folder that was already there keeps its mode, although it lies on the path.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(ForcePrivateDirectories(dir / "kept/one/two"));  // already there
    MakeFile(dir / "file");
    EXPECT_FALSE(ForcePrivateDirectories(dir / "file/below"));
    EXPECT_FALSE(ForcePrivateDirectories(dir / "file"));
}

}  // namespace
