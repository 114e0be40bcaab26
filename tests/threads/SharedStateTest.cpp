// The pieces of process-wide state the pipeline reaches, each used by many threads at once: the
// drawing layer's handle table, the pool of large pixel buffers, the CRC table built on first
// use, the clipboard and the safe writer's temporary names and fault hook. Each test starts its
// threads together so their calls overlap; the ThreadSanitizer build also reports any access
// the code leaves unordered.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "durable/SafeFileWriter.h"
#include "platform/Clipboard.h"
#include "platform/Gdi.h"
#include "platform/GdiObjects.h"
#include "platform/PixelMemory.h"
#include "png/format/Crc32.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;

constexpr unsigned kThreads = 8;

// Runs body(thread number) on kThreads threads released together.
void OnThreads(const std::function<void(unsigned)>& body) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            body(t);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Bitmaps, contexts and palettes made, used and deleted on every thread at once; half of the
// bitmaps are deleted by another thread than the one that made them.
TEST(SharedState, HandlesMadeUsedAndDeletedOnManyThreads) {
    constexpr int kRounds = 200;
    const size_t before = LiveGdiObjectCount();
    std::vector<std::vector<HBITMAP>> handedOn(kThreads);
    std::mutex seenMutex;
    std::set<HBITMAP> seen;
    std::atomic<int> failures = 0;
    std::barrier<> phase(kThreads);
    OnThreads([&](unsigned t) {
        for (int i = 0; i < kRounds; ++i) {
            HDC dc = CreateCompatibleDC(GetDC(nullptr));
            HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 3 + i % 5, 2);
            LOGPALETTE logical{};
            logical.palVersion = 0x300;
            logical.palNumEntries = 1;
            HPALETTE palette = CreatePalette(&logical);
            BITMAP record{};
            const bool ok = dc && bitmap && palette && SelectObject(dc, bitmap) &&
                            SetBkColor(dc, 0x123456) == 0xFFFFFF &&
                            GetObjectA(bitmap, sizeof record, &record) != 0 &&
                            record.bmWidth == 3 + i % 5 && GetNearestPaletteIndex(palette, 0) == 0;
            failures += ok ? 0 : 1;
            {
                std::lock_guard<std::mutex> lock(seenMutex);
                seen.insert(bitmap);
            }
            failures += DeleteDC(dc) && DeleteObject(palette) ? 0 : 1;
            if (i % 2 == 0) {
                handedOn[t].push_back(bitmap);
            } else {
                failures += DeleteObject(bitmap) ? 0 : 1;
            }
        }
        phase.arrive_and_wait();
        for (HBITMAP bitmap : handedOn[(t + 1) % kThreads]) {
            failures += DeleteObject(bitmap) ? 0 : 1;
        }
    });
    EXPECT_EQ(failures, 0);
    // Live at once, no two bitmaps may share a handle; numbers are never given out twice.
    EXPECT_EQ(seen.size(), size_t{kThreads} * kRounds) << "a handle was given out twice";
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

// Large buffers taken and given back on every thread at once, of sizes that partly fit each
// other's kept blocks: none is ever handed to two threads, and cleared ones come cleared.
TEST(SharedState, LargePixelBuffersAreNeverSharedBetweenThreads) {
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kSizes[] = {9 * kMiB, 10 * kMiB + 4096, 12 * kMiB, 16 * kMiB};
    constexpr size_t kStride = 64 * 1024 - 8;  // one probe per page run, different each time
    const size_t liveBefore = LargePixelMemoryUse().live;
    std::atomic<int> failures = 0;
    OnThreads([&](unsigned t) {
        for (unsigned i = 0; i < 6; ++i) {
            const size_t size = kSizes[(t + i) % 4];
            const bool zeroed = i % 2 == 0;
            PixelMemory block =
                AllocatePixelMemory(size, zeroed ? BitmapMemory::Zeroed : BitmapMemory::Unset);
            if (!block) {
                ++failures;
                continue;
            }
            uint8_t* bytes = block.get();
            const auto tag = static_cast<uint8_t>(1 + t * 31 + i);
            for (size_t at = 0; at < size; at += kStride) {
                failures += zeroed && bytes[at] != 0 ? 1 : 0;
                bytes[at] = tag;
            }
            std::this_thread::yield();
            for (size_t at = 0; at < size; at += kStride) {
                failures += bytes[at] != tag ? 1 : 0;
            }
        }
    });
    EXPECT_EQ(failures, 0) << "a buffer was shared or came back uncleared";
    EXPECT_EQ(LargePixelMemoryUse().live, liveBefore);
}

// One pool for all threads: a block one thread gave back serves the next request of its size on
// another, so N workers over same-sized files settle at N files' worth of blocks.
TEST(SharedState, LargeBufferFreedOnOneThreadServesAnother) {
    const size_t size = std::max(LargePixelMemoryUse().peakLive, size_t{9} << 20) + 3 * 4096;
    std::thread([&] {
        PixelMemory block = AllocatePixelMemory(size, BitmapMemory::Unset);
        ASSERT_TRUE(block);
        std::memset(block.get(), 0xAB, size);
    }).join();
    const size_t kept = LargePixelMemoryUse().pooled;
    ASSERT_GE(kept, size);
    std::thread([&] {
        PixelMemory block = AllocatePixelMemory(size, BitmapMemory::Zeroed);
        ASSERT_TRUE(block);
        EXPECT_EQ(LargePixelMemoryUse().pooled, kept - size) << "the kept block was not reused";
        EXPECT_EQ(block.get()[0], 0);
        EXPECT_EQ(block.get()[size - 1], 0);
    }).join();
}

// Every thread computes its first chunk CRC while the table is still unbuilt.
TEST(SharedState, CrcTableBuiltOnFirstUseFromManyThreads) {
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    }
    const uint8_t type[4] = {'I', 'D', 'A', 'T'};
    uLong reference = crc32(0, type, 4);
    reference = crc32(reference, data.data(), static_cast<uInt>(data.size()));
    MarkCrcTableNotBuilt();
    std::atomic<int> failures = 0;
    OnThreads([&](unsigned) {
        for (int i = 0; i < 20; ++i) {
            failures += ChunkCrc(type, data.data(), static_cast<int64_t>(data.size())) ==
                                static_cast<uint32_t>(reference)
                            ? 0
                            : 1;
            failures += CrcTable[128] == 0xEDB88320u ? 0 : 1;
        }
    });
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(CrcTableBuilt);
    EXPECT_EQ(CrcTable[1], 0x77073096u);
}

// A thread's clipboard is its own, and what is left on it goes when the thread ends.
TEST(SharedState, EachThreadHasItsOwnClipboard) {
    const size_t before = LiveGdiObjectCount();
    ClipboardClear();
    HBITMAP mine = CreateCompatibleBitmap(GetDC(nullptr), 2, 2);
    ClipboardSetBitmap(mine, nullptr);
    std::atomic<int> failures = 0;
    OnThreads([&](unsigned) {
        failures += ClipboardBitmap() == nullptr ? 0 : 1;
        HBITMAP own = CreateCompatibleBitmap(GetDC(nullptr), 1, 1);
        ClipboardSetBitmap(own, nullptr);
        failures += ClipboardBitmap() == own ? 0 : 1;
        // Setting it again deletes what was there, on this thread's clipboard only.
        ClipboardSetBitmap(CreateCompatibleBitmap(GetDC(nullptr), 1, 1), nullptr);
        BITMAP record{};
        failures += GetObjectA(own, sizeof record, &record) == 0 ? 0 : 1;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ClipboardBitmap(), mine);
    EXPECT_EQ(LiveGdiObjectCount(), before + 1) << "a thread's clipboard kept its bitmap";
    ClipboardClear();
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

// Threads replace their own files in one folder while the fault hook is set and cleared: each
// write either lands whole or leaves the previous content, and no temporary file is left.
TEST(SharedState, SafeWritesFromManyThreadsIntoOneFolder) {
    constexpr int kFilesPerThread = 2;
    constexpr int kVersions = 10;
    testsupport::TempDir folder;
    auto nameOf = [&](unsigned t, int f) {
        return "t" + std::to_string(t) + "-" + std::to_string(f) + ".png";
    };
    auto contentOf = [](unsigned t, int f, int version) {
        Bytes bytes(1000 + 37 * version, static_cast<uint8_t>(t * 16 + f));
        bytes[0] = static_cast<uint8_t>(version);
        return bytes;
    };
    std::vector<std::string> names;
    for (unsigned t = 0; t < kThreads; ++t) {
        for (int f = 0; f < kFilesPerThread; ++f) {
            names.push_back(nameOf(t, f));
            testsupport::WriteFileBytes(folder / nameOf(t, f), contentOf(t, f, 0));
        }
    }
    std::vector<std::vector<int>> landed(kThreads, std::vector<int>(kFilesPerThread, 0));
    std::atomic<unsigned> finished = 0;
    std::thread toggler([&] {
        for (int i = 0; finished < kThreads; ++i) {
            if (i % 2 == 0) {
                SetSafeWriteFaultHook(
                    [](SafeWriteStep step) { return step != SafeWriteStep::Rename; });
            } else {
                SetSafeWriteFaultHook(nullptr);
            }
            std::this_thread::yield();
        }
    });
    OnThreads([&](unsigned t) {
        for (int version = 1; version <= kVersions; ++version) {
            for (int f = 0; f < kFilesPerThread; ++f) {
                const Bytes content = contentOf(t, f, version);
                if (ReplaceFileContents(folder / nameOf(t, f), content.data(), content.size())) {
                    landed[t][f] = version;
                }
            }
        }
        ++finished;
    });
    toggler.join();
    SetSafeWriteFaultHook(nullptr);
    for (unsigned t = 0; t < kThreads; ++t) {
        for (int f = 0; f < kFilesPerThread; ++f) {
            EXPECT_EQ(testsupport::ReadFileBytes(folder / nameOf(t, f)),
                      contentOf(t, f, landed[t][f]))
                << nameOf(t, f);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testsupport::ListFolder(folder.Path()), names) << "temporary files were left";
}

}  // namespace
