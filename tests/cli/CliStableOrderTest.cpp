// The same tree gives the same report however its entries were made: folders are taken in byte
// order of their names, not in the order a file system hands them out (on many, the order the
// entries were made in).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

struct TreeFile {
    std::string name;
    Bytes content;
};

// Sprites in a few folders, with names whose byte order differs from any natural order:
// capitals before small letters, digits, a dash, UTF-8.
std::vector<TreeFile> TreeFiles() {
    std::vector<TreeFile> files;
    const char* folders[] = {"", "Zeta/", "alpha/", "alpha/inner/", "m-1/"};
    const char* names[] = {"b.png", "B.png", "a10.png", "a9.png", "\xC3\xA9.png", "z.bmp"};
    const std::vector<MixedFile> mixed = MixedFiles();
    const Bytes& opaque = mixed[2].content;  // already clean
    const Bytes& bmp = mixed[6].content;     // a 32-bit BMP to fix
    uint32_t seed = 1;
    for (const char* folder : folders) {
        for (const char* name : names) {
            const bool isBmp = std::string(name).ends_with(".bmp");
            files.push_back({std::string(folder) + name, isBmp ? bmp
                                                         : seed % 3 == 0
                                                             ? opaque
                                                             : SpritePng(4 + seed % 5, 4, seed)});
            ++seed;
        }
    }
    return files;
}

void MakeTree(const std::string& root, std::vector<TreeFile> files, bool reversed) {
    if (reversed) {
        std::reverse(files.begin(), files.end());
    }
    ::mkdir(root.c_str(), 0755);
    for (const TreeFile& file : files) {
        for (size_t slash = file.name.find('/'); slash != std::string::npos;
             slash = file.name.find('/', slash + 1)) {
            ::mkdir((root + "/" + file.name.substr(0, slash)).c_str(), 0755);
        }
        WriteFileBytes(root + "/" + file.name, file.content);
    }
}

TEST(CliStableOrder, ATreeMadeInTwoOrdersGivesTheSameReports) {
    TempDir first, second;
    MakeTree(first / "tree", TreeFiles(), false);
    MakeTree(second / "tree", TreeFiles(), true);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-r", "--dry-run", "--json", "-v", "tree"},
          {"-r", "--dry-run", "--json", "-v", "-j", "1", "tree"}}) {
        const CliRun one = RunCli(args, first.Path());
        const CliRun two = RunCli(args, second.Path());
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(one.out, two.out);
        EXPECT_EQ(one.err, two.err);
        // And the order is the documented one, not merely the same twice.
        EXPECT_LT(one.err.find("tree/B.png"), one.err.find("tree/Zeta/B.png"));
        EXPECT_LT(one.err.find("tree/Zeta/z.bmp"), one.err.find("tree/a10.png"));
        EXPECT_LT(one.err.find("tree/a10.png"), one.err.find("tree/a9.png"));
        EXPECT_LT(one.err.find("tree/alpha/B.png"), one.err.find("tree/alpha/inner/B.png"));
        EXPECT_LT(one.err.find("tree/alpha/inner/\xC3\xA9.png"), one.err.find("tree/alpha/z.bmp"));
        EXPECT_LT(one.err.find("tree/m-1/\xC3\xA9.png"), one.err.find("tree/z.bmp"));
    }
}

}  // namespace
}  // namespace clitest
