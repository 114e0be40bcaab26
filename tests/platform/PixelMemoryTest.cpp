// Large pixel buffers are kept for reuse after they are freed; a reused block must still honour
// the request it serves: cleared when asked, and never shared with a buffer still alive.
#include <gtest/gtest.h>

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

// Pictures of different sizes one after the other: a kept block the next picture cannot use is
// given back before a new block would take the process past its busiest moment so far.
TEST(PixelMemory, KeptBlocksNeverTakeThePoolPastItsBusiestMoment) {
    const PixelMemoryUse before = LargePixelMemoryUse();
    ASSERT_LE(before.live + before.pooled, before.peakLive);
    // A new busiest moment, then a smaller buffer the kept block is too large to serve.
    const size_t first = before.peakLive + 2 * kLarge + 3 * 4096;
    const size_t second = first / 2;
    {
        PixelMemory block = AllocatePixelMemory(first, BitmapMemory::Unset);
        ASSERT_TRUE(block);
    }
    PixelMemoryUse use = LargePixelMemoryUse();
    EXPECT_EQ(use.peakLive, before.live + first);
    EXPECT_EQ(use.pooled, first) << "nothing smaller was worth keeping beside it";

    PixelMemory block = AllocatePixelMemory(second, BitmapMemory::Zeroed);
    ASSERT_TRUE(block);
    use = LargePixelMemoryUse();
    EXPECT_EQ(use.live, before.live + second);
    EXPECT_EQ(use.pooled, 0u) << "the large block was kept past the busiest moment";
    EXPECT_EQ(use.peakLive, before.live + first);
    block.reset();
    EXPECT_EQ(LargePixelMemoryUse().pooled, second);
}

}  // namespace
