// Folders that try to trap a batch: links that loop, a tree that contains itself through a
// bind mount, a tree deeper than any sensible one, files that vanish while the batch runs,
// pipes and sockets with image names, and names that are not UTF-8. Each runs the way a drop
// does (the file queue's scan, the timer-driven batch and the per-file pipeline) and must
// finish, process each real image once, and leave everything else as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PipelineFixtures.h"
#include "app/BatchDriver.h"
#include "app/PipelineControls.h"
#include "png/PngCodecRegistration.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::PathExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TestDataDir;
using testsupport::WriteFileBytes;

using pipelinefixtures::EdgeBmp;
using pipelinefixtures::EnsurePngCodec;
using pipelinefixtures::FillingControls;

namespace {

Bytes RgbaPng() {
    return ReadFileBytes(TestDataDir() + "/pngsuite/basn6a08.png");
}

// The content one pass of the pipeline gives each fixture.
const Bytes& ProcessedBmp() {
    static const Bytes processed = [] {
        TempDir dir;
        WriteFileBytes(dir / "x.bmp", EdgeBmp());
        DispatchFile(dir / "x.bmp", FillingControls());
        return ReadFileBytes(dir / "x.bmp");
    }();
    return processed;
}

const Bytes& ProcessedPng() {
    static const Bytes processed = [] {
        EnsurePngCodec();
        TempDir dir;
        WriteFileBytes(dir / "x.png", RgbaPng());
        DispatchFile(dir / "x.png", FillingControls());
        return ReadFileBytes(dir / "x.png");
    }();
    return processed;
}

class SilentView : public BatchView {
public:
    void ShowStatus(const std::string& text) override { lastStatus = text; }
    void ShowProgress(int32_t) override {}
    void AcceptDrops(bool) override {}
    bool EscapeDown() override { return false; }
    std::string lastStatus;
};

struct BatchOutcome {
    std::vector<std::string> handedOut;  // paths given to the pipeline, in order
    bool finished = false;               // ended by itself and showed completion
};

// A drop of the paths with sub-folders searched, run tick by tick to its end. betweenTicks
// runs before every tick (to change the folder while the batch runs).
BatchOutcome RunBatch(const std::vector<std::string>& paths,
                      const std::function<void()>& betweenTicks = {}) {
    EnsurePngCodec();
    SilentView view;
    BatchDriver driver(view);
    BatchOutcome outcome;
    driver.FileTask().OnFile = [&outcome](const std::string& path) {
        outcome.handedOut.push_back(path);
        DispatchFile(path, FillingControls());
    };
    driver.StartBatch(paths, true);
    const int ticks = driver.FileTask().Files.Count() + 2;
    for (int tick = 0; tick < ticks && driver.BatchState() != BatchDriver::Idle; ++tick) {
        if (betweenTicks) {
            betweenTicks();
        }
        driver.Timer1Timer();
    }
    outcome.finished = driver.BatchState() == BatchDriver::Idle && view.lastStatus == kStatusDone;
    return outcome;
}

void MakeDir(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
}

void MakeLink(const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

size_t Count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), item));
}

TEST(HostileFolder, SymbolicLinkLoopsEndTheScan) {
    TempDir dir;
    TempDir elsewhere;
    MakeDir(dir / "a");
    WriteFileBytes(dir / "a/inside.bmp", EdgeBmp());
    WriteFileBytes(elsewhere / "outside.bmp", EdgeBmp());
    MakeLink("..", dir / "a/up");
    MakeLink(".", dir / "a/here");
    MakeLink(dir.Path(), dir / "a/root");
    MakeLink("ring2", dir / "ring1");
    MakeLink("ring1", dir / "ring2");
    MakeLink("self.png", dir / "self.png");
    MakeLink(elsewhere / "outside.bmp", dir / "a/outside.bmp");

    BatchOutcome outcome = RunBatch({dir.Path()});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(Count(outcome.handedOut, dir / "a/inside.bmp"), 1u);
    EXPECT_EQ(ReadFileBytes(dir / "a/inside.bmp"), ProcessedBmp());
    // A link to a file is followed: its target is processed and the link stays.
    EXPECT_EQ(ReadFileBytes(elsewhere / "outside.bmp"), ProcessedBmp());
    EXPECT_EQ(ListFolder(dir / "a"),
              (std::vector<std::string>{"here", "inside.bmp", "outside.bmp", "root", "up"}));
    EXPECT_EQ(ListFolder(dir.Path()),
              (std::vector<std::string>{"a", "ring1", "ring2", "self.png"}));
}

TEST(HostileFolder, BindMountLoopIsNotEntered) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    TempDir dir;
    WriteFileBytes(dir / "top.bmp", EdgeBmp());
    MakeDir(dir / "sub");
    WriteFileBytes(dir / "sub/deeper.png", RgbaPng());
    MakeDir(dir / "sub/mirror");
    if (::mount(dir.Path().c_str(), (dir / "sub/mirror").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir / "sub/mirror"};
    // The tree now holds itself: top.bmp is also sub/mirror/top.bmp, and without the check on
    // folders already being scanned every image would be processed twice.
    ASSERT_TRUE(PathExists(dir / "sub/mirror/top.bmp"));

    BatchOutcome outcome = RunBatch({dir.Path()});
    EXPECT_TRUE(outcome.finished);
    // Each image once: processed a second time it would come out different.
    std::vector<std::string> handed = outcome.handedOut;
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::string>{dir / "sub/deeper.png", dir / "top.bmp"}));
    EXPECT_EQ(ReadFileBytes(dir / "top.bmp"), ProcessedBmp());
    EXPECT_EQ(ReadFileBytes(dir / "sub/deeper.png"), ProcessedPng());
}

// Bytes of a file reached through an open folder, for paths too long for one system call.
Bytes ReadFileAt(int folderFd, const char* name) {
    Bytes bytes;
    int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    uint8_t piece[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, piece, sizeof piece)) > 0;) {
        bytes.insert(bytes.end(), piece, piece + n);
    }
    ::close(fd);
    return bytes;
}

void WriteFileAt(int folderFd, const char* name, const Bytes& bytes) {
    int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A tree 320 folders deep with an image every 64 levels; the deepest paths are longer than
// the 4096 bytes one system call takes. The scan reaches the bottom and the batch ends; images
// within reach are processed, and those beyond it are at worst left as they were.
TEST(HostileFolder, VeryDeepTreeIsWalkedToTheBottom) {
    TempDir dir;
    constexpr int kDepth = 320;
    const std::string name = "a-longer-folder-name";
    struct Image {
        int folderFd;
        std::string path;
    };
    std::vector<Image> images;
    std::string path = dir.Path();
    int folderFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_EQ(::mkdirat(folderFd, name.c_str(), 0755), 0) << level;
        int next = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        if (images.empty() || images.back().folderFd != folderFd) {
            ::close(folderFd);
        }
        folderFd = next;
        path += "/" + name;
        if (level % 64 == 63) {
            WriteFileAt(folderFd, "x.bmp", EdgeBmp());
            images.push_back({folderFd, path + "/x.bmp"});
        }
    }
    ASSERT_GT(images.back().path.size(), size_t{PATH_MAX});

    BatchOutcome outcome = RunBatch({dir.Path()});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.handedOut.size(), images.size());
    for (const Image& image : images) {
        SCOPED_TRACE(std::to_string(image.path.size()) + " bytes of path");
        EXPECT_EQ(Count(outcome.handedOut, image.path), 1u);
        Bytes now = ReadFileAt(image.folderFd, "x.bmp");
        if (image.path.size() < PATH_MAX) {
            EXPECT_EQ(now, ProcessedBmp());
        } else {
            EXPECT_TRUE(now == EdgeBmp() || now == ProcessedBmp());
        }
        ::close(image.folderFd);
    }
}

// Files and a whole folder removed after the scan, and a file replaced by a folder: the batch
// passes over what is gone and creates nothing.
TEST(HostileFolder, FilesThatVanishAfterTheScanArePassedOver) {
    TempDir dir;
    MakeDir(dir / "sub");
    for (const char* name : {"a.bmp", "b.png", "c.bmp", "sub/d.bmp", "sub/e.png", "f.bmp"}) {
        WriteFileBytes(dir / name, std::string(name).ends_with(".png") ? RgbaPng() : EdgeBmp());
    }
    bool removed = false;
    BatchOutcome outcome = RunBatch({dir.Path()}, [&] {
        if (!removed) {
            removed = true;
            ::unlink((dir / "a.bmp").c_str());
            ::unlink((dir / "b.png").c_str());
            ::unlink((dir / "sub/d.bmp").c_str());
            ::unlink((dir / "sub/e.png").c_str());
            ::rmdir((dir / "sub").c_str());
            ::unlink((dir / "c.bmp").c_str());
            ::mkdir((dir / "c.bmp").c_str(), 0755);
        }
    });
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.handedOut.size(), 6u);
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"c.bmp", "f.bmp"}));
    EXPECT_TRUE(ListFolder(dir / "c.bmp").empty());
    EXPECT_EQ(ReadFileBytes(dir / "f.bmp"), ProcessedBmp());
}

// Files appear and disappear all through the scan and the batch. Whatever the timing, the
// batch ends, the files that stay are processed, and no temporary file is left anywhere.
TEST(HostileFolder, FilesThatComeAndGoDuringTheScanDoNotStopTheBatch) {
    TempDir dir;
    std::vector<std::string> folders = {dir.Path(), dir / "one", dir / "two"};
    MakeDir(folders[1]);
    MakeDir(folders[2]);
    for (const std::string& folder : folders) {
        WriteFileBytes(folder + "/stays.bmp", EdgeBmp());
    }
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const Bytes bmp = EdgeBmp();
        for (unsigned round = 0; !stop; ++round) {
            for (size_t f = 0; f < folders.size(); ++f) {
                const std::string path =
                    folders[f] + "/churn" + std::to_string(round % 40) + ".bmp";
                if (round % 2 == 0) {
                    WriteFileBytes(path, bmp);
                } else {
                    ::unlink(path.c_str());
                }
            }
        }
    });
    BatchOutcome outcome;
    for (int drop = 0; drop < 5; ++drop) {
        outcome = RunBatch({dir.Path()});
        EXPECT_TRUE(outcome.finished);
    }
    stop = true;
    churn.join();
    for (const std::string& folder : folders) {
        EXPECT_EQ(ReadFileBytes(folder + "/stays.bmp"), ProcessedBmp());
        for (const std::string& name : ListFolder(folder)) {
            EXPECT_NE(name[0], '.') << "left behind: " << folder << "/" << name;
        }
    }
}

// Opening a pipe waits for a writer; a batch that did so would never end. A watchdog opens
// the write ends after a while so that a hang becomes a failure rather than a stuck test.
TEST(HostileFolder, PipesAndSocketsWithImageNamesAreNeverOpened) {
    TempDir dir;
    const std::vector<std::string> pipes = {dir / "x.png", dir / "y.bmp"};
    for (const std::string& pipe : pipes) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    }
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "s.png";
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    WriteFileBytes(dir / "z.bmp", EdgeBmp());

    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int waited = 0; waited < 200 && !done; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        while (!done) {
            rescued = true;
            for (const std::string& pipe : pipes) {
                int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    BatchOutcome byFolder = RunBatch({dir.Path()});
    BatchOutcome byName = RunBatch({pipes[0], pipes[1], socketPath, dir / "z.bmp"});
    done = true;
    watchdog.join();
    ::close(sock);

    EXPECT_FALSE(rescued) << "the batch waited on a pipe";
    EXPECT_TRUE(byFolder.finished);
    EXPECT_TRUE(byName.finished);
    EXPECT_EQ(ListFolder(dir.Path()),
              (std::vector<std::string>{"s.png", "x.png", "y.bmp", "z.bmp"}));
    struct stat st {};
    ASSERT_EQ(::lstat(pipes[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Processed once per batch: twice in all.
    Bytes twice = ProcessedBmp();
    {
        TempDir again;
        WriteFileBytes(again / "z.bmp", ProcessedBmp());
        DispatchFile(again / "z.bmp", FillingControls());
        twice = ReadFileBytes(again / "z.bmp");
    }
    EXPECT_EQ(ReadFileBytes(dir / "z.bmp"), twice);
}

// Linux names are bytes. Names that are not UTF-8 are found, processed and keep every byte,
// whether the folder or the file itself was dropped.
TEST(HostileFolder, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::vector<std::string> names = {
        "\xff\xfe.bmp",         // never valid in UTF-8
        "caf\xe9.png",          // Latin-1
        "\xc3\x28-broken.bmp",  // a lead byte followed by no continuation
        "\xe6\x97\xa5.png",     // valid UTF-8, for contrast
    };
    for (bool dropFiles : {false, true}) {
        SCOPED_TRACE(dropFiles ? "files dropped" : "folder dropped");
        TempDir dir;
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(dir / name);
            WriteFileBytes(paths.back(), name.ends_with(".png") ? RgbaPng() : EdgeBmp());
        }
        BatchOutcome outcome = RunBatch(dropFiles ? paths : std::vector<std::string>{dir.Path()});
        EXPECT_TRUE(outcome.finished);
        std::vector<std::string> sortedNames = names;
        std::sort(sortedNames.begin(), sortedNames.end());
        EXPECT_EQ(ListFolder(dir.Path()), sortedNames);
        for (const std::string& path : paths) {
            EXPECT_EQ(Count(outcome.handedOut, path), 1u) << path;
            EXPECT_EQ(ReadFileBytes(path), path.ends_with(".png") ? ProcessedPng() : ProcessedBmp())
                << path;
        }
    }
}

}  // namespace
