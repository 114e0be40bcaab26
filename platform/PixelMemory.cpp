#include "platform/PixelMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Buffers from this size up are kept for reuse; smaller ones are cheap to get afresh.
constexpr size_t kPooledBlockBytes = size_t{8} << 20;
// A kept block serves a request it exceeds by at most a quarter, so a small buffer does not
// hold on to a large block.
constexpr size_t kLargestSlackDivisor = 4;
// Freed blocks beyond this many bytes go back to the system, the largest first: one huge
// picture must not keep the process large for the rest of a batch of small ones.
constexpr size_t kPooledBytesLimit = size_t{512} << 20;

// One pool for every thread: a file on one thread may take a block a file on another freed. A
// block is only made when every kept block that could serve the request is in use, so for each
// buffer size there are never more blocks than files needing it at the same moment: N workers
// keep about what N one-thread runs over the same files would, and a batch of same-sized files
// on N threads settles at N files' worth of blocks. Clearing a reused block and making a new one
// happen outside the lock, so threads do not wait on each other's page faults.
class BlockPool {
public:
    void* Take(size_t bytes, bool zeroed) {
        void* address = ReuseOrReserve(bytes);
        if (address) {
            if (zeroed) {
                std::memset(address, 0, bytes);
            }
            return address;
        }
        // With glibc's default settings a block this large is a mapping of its own, whose pages
        // arrive zeroed, so calloc costs no fill pass. Below a raised M_MMAP_THRESHOLD it comes
        // from the heap, where calloc clears whatever it reuses.
        address = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!address) {
            liveBytes_ -= bytes;
            return nullptr;
        }
        live_.emplace(address, bytes);
        return address;
    }

    // False when the block did not come from the pool.
    bool Give(void* address) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(address);
        if (it == live_.end()) {
            return false;
        }
        free_.push_back(Block{address, it->second});
        pooledBytes_ += it->second;
        liveBytes_ -= it->second;
        live_.erase(it);
        while (pooledBytes_ > kPooledBytesLimit) {
            DropLargestBlock();
        }
        return true;
    }

    size_t PooledBytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pooledBytes_;
    }

    void DropAllBlocks() {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!free_.empty()) {
            DropLargestBlock();
        }
    }

    PixelMemoryUse Use() {
        std::lock_guard<std::mutex> lock(mutex_);
        return PixelMemoryUse{liveBytes_, pooledBytes_, peakLiveBytes_};
    }

private:
    struct Block {
        void* address;
        size_t size;
    };

    // The closest kept block that fits, taken out of the pool; or null, with the request
    // counted as in use while the caller makes a new block.
    void* ReuseOrReserve(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = free_.size();
        for (size_t i = 0; i < free_.size(); ++i) {
            const size_t size = free_[i].size;
            if (size >= bytes && size - bytes <= bytes / kLargestSlackDivisor &&
                (best == free_.size() || size < free_[best].size)) {
                best = i;
            }
        }
        if (best != free_.size()) {
            const Block block = free_[best];
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
            pooledBytes_ -= block.size;
            liveBytes_ += block.size;
            live_.emplace(block.address, block.size);
            return block.address;
        }
        liveBytes_ += bytes;
        peakLiveBytes_ = std::max(peakLiveBytes_, liveBytes_);
        return nullptr;
    }

    void DropLargestBlock() {
        size_t largest = 0;
        for (size_t i = 1; i < free_.size(); ++i) {
            if (free_[i].size > free_[largest].size) {
                largest = i;
            }
        }
        std::free(free_[largest].address);
        pooledBytes_ -= free_[largest].size;
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(largest));
    }

    std::mutex mutex_;
    std::unordered_map<void*, size_t> live_;
    std::vector<Block> free_;
    size_t pooledBytes_ = 0;
    size_t liveBytes_ = 0;      // includes blocks being made outside the lock
    size_t peakLiveBytes_ = 0;  // the most liveBytes_ has been
};

// Never destroyed: bitmaps still held by other static objects are released after every
// function-local static made later than them is gone. Made by the first thread to ask.
BlockPool& Pool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

}  // namespace

void ReleasePixelMemory(void* block) {
    if (block && !Pool().Give(block)) {
        std::free(block);
    }
}

PixelMemory AllocatePixelMemory(size_t bytes, BitmapMemory memory) {
    const bool zeroed = memory == BitmapMemory::Zeroed;
    if (bytes >= kPooledBlockBytes) {
        return PixelMemory(static_cast<uint8_t*>(Pool().Take(bytes, zeroed)));
    }
    return PixelMemory(static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes)));
}

size_t PooledPixelBytes() {
    return Pool().PooledBytes();
}

void ReleasePooledPixelMemory() {
    Pool().DropAllBlocks();
}

PixelMemoryUse LargePixelMemoryUse() {
    return Pool().Use();
}
