// Whether a file already holds given bytes: only an exact match of a regular file counts, also
// past the first piece read, and nothing that is not a regular file is ever waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "durable/SameContent.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

TEST(SameContent, OnlyARegularFileWithExactlyTheBytesCounts) {
    TempDir dir;
    const Bytes big = Pattern(size_t{3} << 19);  // several pieces, the last one short
    Bytes lastByte = big;
    lastByte.back() ^= 1;
    Bytes pastFirstPiece = big;
    pastFirstPiece[(size_t{1} << 18) + 3] ^= 0x80;
    const Bytes none;
    Bytes longer = big;
    longer.push_back(0);
    WriteFileBytes(dir / "big", big);
    WriteFileBytes(dir / "empty", {});
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "big").c_str(), (dir / "link").c_str()), 0);
    const struct {
        const char* what;
        std::string path;
        const Bytes& bytes;
        bool holds;
    } cases[] = {
        {"the same bytes", dir / "big", big, true},
        {"through a link", dir / "link", big, true},
        {"an empty file and no bytes", dir / "empty", none, true},
        {"the last byte differs", dir / "big", lastByte, false},
        {"a byte past the first piece differs", dir / "big", pastFirstPiece, false},
        {"one byte more wanted", dir / "big", longer, false},
        {"no bytes wanted", dir / "big", none, false},
        {"missing", dir / "missing", big, false},
        {"a FIFO", dir / "fifo.png", none, false},
        {"a folder", dir / "folder", none, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileHoldsBytes(c.path, c.bytes.data(), c.bytes.size()), c.holds) << c.what;
    }
}

}  // namespace
