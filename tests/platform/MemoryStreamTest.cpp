// The memory stream the pipeline loads files into: reads report the count delivered, seeks
// clamp at the start, and whole-file load and save fail with EStreamError, never by blocking.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Exception.h"
#include "platform/TMemoryStream.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Exercises TMemoryStream first in memory, then against real files. Counting makes content whose
// bytes equal their index modulo 256, so a copy that starts a few bytes off no longer matches.
// ContentOf takes the content from Memory() and Size() rather than through Read, which keeps those
// checks independent of the read position. Files are prepared and read back by the test support
// functions, so loading and saving are each checked without relying on the other.
Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

Bytes ContentOf(const TMemoryStream& stream) {
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

TEST(MemoryStream, ReadsDeliverWhatIsLeftAndNothingPastTheEnd) {
    TMemoryStream stream;
    const Bytes data = Counting(10);
    EXPECT_EQ(stream.Write(data.data(), 10), 10);
    EXPECT_EQ(stream.Position(), 10);
    // Seek counts from the current position: 10 - 4 = 6 here, and further down 10 + 100 = 110 and
    // 110 - 1000, which stops at 0.
    EXPECT_EQ(stream.Seek(-4), 6);

    uint8_t buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 16), 4);
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(data.begin() + 6, data.end()));
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_EQ(stream.Seek(100), 110);  // past the end is allowed and reads nothing
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    EXPECT_EQ(stream.Seek(-1000), 0);  // before the start is clamped
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    EXPECT_EQ(stream.Read(buffer, -5), 0);
    EXPECT_EQ(stream.Position(), 0);

    // Two of the ten bytes are left at 8, so asking for three must throw where Read would deliver
    // a short count; at 7 exactly three are left.
    stream.SetPosition(8);
    EXPECT_THROW(stream.ReadBuffer(buffer, 3), EStreamError);
    stream.SetPosition(7);
    EXPECT_NO_THROW(stream.ReadBuffer(buffer, 3));
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{7, 8, 9}));
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    TMemoryStream stream;
    const uint8_t head[2] = {0xAA, 0xBB};
    stream.WriteBuffer(head, 2);
    // Moves from 2 to 5, so bytes 2 to 4 are never written and must read as zero.
    stream.Seek(3);
    stream.WriteBuffer(head, 2);
    EXPECT_EQ(ContentOf(stream), (Bytes{0xAA, 0xBB, 0, 0, 0, 0xAA, 0xBB}));

    // The position was 7; shrinking to 3 has to pull it back to the new end.
    stream.SetSize(3);
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(ContentOf(stream), (Bytes{0xAA, 0xBB, 0}));
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStream, LoadAndSaveWholeFiles) {
    TempDir dir;
    const std::string path = dir / "image.bmp";
    for (size_t size : {size_t{0}, size_t{1}, size_t{70000}}) {
        testsupport::WriteFileBytes(path, Counting(size));
        TMemoryStream stream;
        // Four bytes are more than the two smallest files hold, so old content that survives the
        // load would show.
        stream.Write("junk", 4);
        stream.LoadFromFile(path);
        EXPECT_EQ(stream.Position(), 0);
        EXPECT_EQ(ContentOf(stream), Counting(size));

        // Loading leaves the position at 0, where the tail would overwrite the start.
        stream.SetPosition(stream.Size());
        stream.WriteBuffer("tail", 4);
        stream.SaveToFile(path);
        Bytes expected = Counting(size);
        expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
        EXPECT_EQ(testsupport::ReadFileBytes(path), expected);
    }
}

TEST(MemoryStream, LoadRefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0755), 0);
    for (const char* name : {"pipe.png", "folder.png", "missing.png"}) {
        TMemoryStream stream;
        EXPECT_THROW(stream.LoadFromFile(dir / name), EStreamError) << name;
    }
}

TEST(MemoryStream, SaveIntoAReadOnlyFileThrowsAndLeavesIt) {
    TempDir dir;
    const std::string path = dir / "locked.png";
    testsupport::WriteFileBytes(path, Counting(5));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    TMemoryStream stream;
    // Shorter than the five bytes on disk, so a truncated file would show as well as an
    // overwritten one.
    stream.WriteBuffer("new", 3);
    EXPECT_THROW(stream.SaveToFile(path), EStreamError);
    EXPECT_EQ(testsupport::ReadFileBytes(path), Counting(5));
}

}  // namespace
