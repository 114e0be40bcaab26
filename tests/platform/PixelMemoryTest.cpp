// Large pixel buffers are kept for reuse after they are freed; a reused block must still honour
// the request it serves: cleared when asked, and never shared with a buffer still alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/PixelMemory.h"

namespace {

constexpr size_t kLarge = size_t{12} << 20;

TEST(PixelMemory, FreedLargeBlockServesTheNextRequestOfItsSizeCleared) {
    // A size no other test asks for, so the block kept is the one written here.
    const size_t size = kLarge + 7 * 4096;
    {
        PixelMemory block = AllocatePixelMemory(size, BitmapMemory::Unset);
        ASSERT_TRUE(block);
        std::memset(block.get(), 0xAB, size);
    }
    const size_t kept = PooledPixelBytes();
    EXPECT_GE(kept, size);
    PixelMemory again = AllocatePixelMemory(size, BitmapMemory::Zeroed);
    ASSERT_TRUE(again);
    EXPECT_EQ(PooledPixelBytes(), kept - size) << "the kept block was not reused";
    for (size_t i = 0; i < size; i += 4093) {
        ASSERT_EQ(again.get()[i], 0) << "byte " << i;
    }
    EXPECT_EQ(again.get()[size - 1], 0);
}

TEST(PixelMemory, LiveBlocksAreNeverHandedOutTwice) {
    PixelMemory a = AllocatePixelMemory(kLarge, BitmapMemory::Zeroed);
    PixelMemory b = AllocatePixelMemory(kLarge, BitmapMemory::Zeroed);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
}

// A small request does not take a large kept block, which would hold it for nothing.
TEST(PixelMemory, KeptBlockIsNotUsedForAMuchSmallerRequest) {
    uint8_t* large = nullptr;
    {
        PixelMemory block = AllocatePixelMemory(kLarge * 2, BitmapMemory::Unset);
        ASSERT_TRUE(block);
        large = block.get();
    }
    PixelMemory smaller = AllocatePixelMemory(kLarge, BitmapMemory::Unset);
    ASSERT_TRUE(smaller);
    EXPECT_NE(smaller.get(), large);
}

// Between batches every kept block goes back; a block still in use stays valid and is kept
// again when it is freed afterwards.
TEST(PixelMemory, ReleaseEmptiesThePoolAndSparesLiveBlocks) {
    PixelMemory live = AllocatePixelMemory(kLarge, BitmapMemory::Unset);
    ASSERT_TRUE(live);
    std::memset(live.get(), 0x5A, kLarge);
    {
        PixelMemory kept[3];
        for (PixelMemory& block : kept) {
            block = AllocatePixelMemory(kLarge, BitmapMemory::Unset);
            ASSERT_TRUE(block);
        }
    }
    ASSERT_GE(PooledPixelBytes(), 3 * kLarge);
    ReleasePooledPixelMemory();
    EXPECT_EQ(PooledPixelBytes(), 0u);
    EXPECT_EQ(live.get()[0], 0x5A);
    EXPECT_EQ(live.get()[kLarge - 1], 0x5A);
    live.reset();
    EXPECT_EQ(PooledPixelBytes(), kLarge);
    ReleasePooledPixelMemory();
    EXPECT_EQ(PooledPixelBytes(), 0u);
}

// The counts the many-threads tests rely on to find leaked buffers.
TEST(PixelMemory, UseCountsBuffersInUseAndKept) {
    const PixelMemoryUse before = LargePixelMemoryUse();
    // Larger than anything kept, so it is made afresh.
    const size_t size = std::max(before.peakLive, kLarge) + 5 * 4096;
    {
        PixelMemory block = AllocatePixelMemory(size, BitmapMemory::Unset);
        ASSERT_TRUE(block);
        const PixelMemoryUse use = LargePixelMemoryUse();
        EXPECT_EQ(use.live, before.live + size);
        EXPECT_EQ(use.pooled, before.pooled);
        EXPECT_GE(use.peakLive, use.live);
    }
    const PixelMemoryUse after = LargePixelMemoryUse();
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.pooled, before.pooled + size);
    PixelMemory small = AllocatePixelMemory((size_t{8} << 20) - 1, BitmapMemory::Unset);
    ASSERT_TRUE(small);
    EXPECT_EQ(LargePixelMemoryUse().live, before.live) << "buffers below 8 MiB are not pooled";
}

}  // namespace
