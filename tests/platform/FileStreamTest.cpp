// The file stream given to the codec: short reads are reported by the count, positions clamp
// at the start, and only regular files are opened.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "core/Exception.h"
#include "platform/TFileStream.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Walks one stream over a five-byte file; each step starts at the position the previous one left.
TEST(FileStream, ReadsReportTheCountDelivered) {
    TempDir dir;
    testsupport::WriteFileBytes(dir / "data.png", {1, 2, 3, 4, 5});
    TFileStream stream(dir / "data.png", TFileStream::Mode::OpenRead);
    EXPECT_EQ(stream.Size(), 5);

    uint8_t buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 2), 2);
    EXPECT_EQ(stream.Position(), 2);
    // Three bytes remain after position 2, so a request for 8 delivers 3, and the next one
    // delivers 0 without an exception.
    EXPECT_EQ(stream.Read(buffer, 8), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{3, 4, 5}));
    EXPECT_EQ(stream.Read(buffer, 8), 0);

    // Offsets count from the current position: 5 - 2 = 3.
    EXPECT_EQ(stream.Seek(-2), 3);
    EXPECT_EQ(stream.Seek(-100), 0);  // clamped to the start
    EXPECT_EQ(stream.Seek(10), 10);   // past the end reads nothing
    EXPECT_EQ(stream.Read(buffer, 8), 0);
    stream.Seek(-10);
    // Back at 0, five bytes are left. ReadBuffer needs all six and throws where Read would report
    // a smaller count.
    EXPECT_THROW(stream.ReadBuffer(buffer, 6), EStreamError);
}

TEST(FileStream, CreateStartsAnEmptyFile) {
    TempDir dir;
    const std::string path = dir / "out.png";
    testsupport::WriteFileBytes(path, {9, 9, 9, 9, 9, 9});
    {
        // The inner block destroys the stream before the file is read back. The six old bytes must
        // already be gone on opening.
        TFileStream stream(path, TFileStream::Mode::Create);
        EXPECT_EQ(stream.Size(), 0);
        stream.WriteBuffer("abc", 3);
        // Steps from 3 back to 2, so the next write replaces the "c" and ends at 3 again.
        stream.Seek(-1);
        stream.WriteBuffer("Z", 1);
        EXPECT_EQ(stream.Position(), 3);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), (Bytes{'a', 'b', 'Z'}));
}

TEST(FileStream, OpensRegularFilesOnly) {
    TempDir dir;
    // Opening a pipe can block until its other end is opened, so a stream that simply waited would
    // hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0755), 0);
    for (const char* name : {"pipe.png", "folder.png", "missing.png"}) {
        EXPECT_THROW(TFileStream(dir / name, TFileStream::Mode::OpenRead), EStreamError) << name;
    }
    EXPECT_THROW(TFileStream(dir / "pipe.png", TFileStream::Mode::Create), EStreamError);
    EXPECT_THROW(TFileStream(dir / "folder.png", TFileStream::Mode::Create), EStreamError);
    // Create makes the file but not the folders leading to it.
    EXPECT_THROW(TFileStream(dir / "no/such/out.png", TFileStream::Mode::Create), EStreamError);
}

}  // namespace
