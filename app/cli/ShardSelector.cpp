/*
 * Parses K/N and filters a run's files by a hash of each path below its PATH. The choice rests on
 * the path's bytes and N alone, so separate runs agree without exchanging anything.
 */
#include "app/cli/ShardSelector.h"

#include <charconv>

namespace {

bool ReadCount(std::string_view text, uint32_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;  // from_chars would take neither a sign nor a space, but say it plainly
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "3x" stops before the x, and "1/2/3" fails because its
    // count reads "2/3".
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseShard(std::string_view text, ShardSpec& shard) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    // Read into a local, so a refused text leaves the caller's shard as it was.
    ShardSpec read;
    if (!ReadCount(text.substr(0, slash), read.Index) ||
        !ReadCount(text.substr(slash + 1), read.Count) || read.Index < 1 ||
        read.Index > read.Count) {
        return false;
    }
    shard = read;
    return true;
}

uint64_t ShardHash(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

// count must not be 0. A hash of 10 with count 4 gives 1 + 2 = 3.
uint32_t ShardOf(std::string_view below, uint32_t count) {
    return 1 + static_cast<uint32_t>(ShardHash(below) % count);
}

std::vector<FileEntry> KeepShard(std::vector<FileEntry> files, const ShardSpec& shard) {
    if (shard.Count > 1) {
        std::erase_if(files, [&](const FileEntry& file) {
            return ShardOf(file.Below, shard.Count) != shard.Index;
        });
    }
    return files;
}
