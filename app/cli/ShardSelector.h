// --shard K/N: the files of one run split over N runs (CI jobs, machines) so that each file is
// taken by exactly one of them, the same one on every machine and in every run. A file belongs
// to shard 1 + (H mod N), where H is the 64-bit FNV-1a hash of the bytes of its path below the
// PATH it was found under (its file name for a file named directly). That path does not depend
// on where the tree is checked out or how the PATH was spelled. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/FileList.h"

struct ShardSpec {
    uint32_t Index = 1;  // 1..Count
    uint32_t Count = 1;  // 1: every file
};

// "K/N" with 1 <= K <= N, both decimal; false for anything else.
bool ParseShard(std::string_view text, ShardSpec& shard);

// FNV-1a, 64 bits: offset basis 0xcbf29ce484222325, prime 0x100000001b3.
uint64_t ShardHash(std::string_view bytes);

// The shard (1..count) a file with this path below its PATH belongs to.
uint32_t ShardOf(std::string_view below, uint32_t count);

// The files of the run that belong to the shard, in the order found.
std::vector<FileEntry> KeepShard(std::vector<FileEntry> files, const ShardSpec& shard);
