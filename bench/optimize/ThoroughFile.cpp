// The thorough deflate search alone on the filtered data of PNG files as they are: each file's
// image data is inflated and compressed again by the search with the rounds effort 4 gives
// data of its size (or those asked for), and the stream's size, the processor time and how far
// the resident size rose above the data's and the stream's own are printed, a line a file. Given an
// optimised file, this weighs the search against another compressor's stream on the same filtered
// bytes (ECT's --reuse keeps a file's filters); run one file a process for the memory figure.
//   qx_thorough_file [-i ROUNDS] [--one-block] FILE...
#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png/optimize/EffortPlans.h"
#include "png/optimize/ThoroughDeflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The zlib stream of the file's IDAT chunks, joined.
Bytes ImageData(const Bytes& file) {
    Bytes stream;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = BigEndian32(&file[at]);
        if (at + 12 + length > file.size())
            break;
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
            stream.insert(stream.end(), file.begin() + static_cast<ptrdiff_t>(at + 8),
                          file.begin() + static_cast<ptrdiff_t>(at + 8 + length));
        }
        at += 12 + length;
    }
    return stream;
}

bool Inflate(const Bytes& stream, Bytes& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    out.resize(stream.size() * 4 + 1024);
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == out.size())
            out.resize(out.size() * 2);
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_out > 0)
            break;
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    out.resize(z.total_out);
    out.shrink_to_fit();
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// The peak resident size is counted again from here on, so that reading and inflating the
// file, which can take more than the search, does not count.
void RestartPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

ThoroughSearch SearchFor(size_t size) {
    for (const EffortPlan::ThoroughTier& tier : PlanForEffort(4).ThoroughTiers) {
        if (size <= tier.UpTo)
            return tier.Search;
    }
    return PlanForEffort(4).ThoroughTiers.back().Search;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 0;
    bool oneBlock = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "-i") == 0 && first + 1 < argc) {
            rounds = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--one-block") == 0) {
            oneBlock = true;
        } else {
            std::fprintf(stderr, "usage: qx_thorough_file [-i ROUNDS] [--one-block] FILE...\n");
            return 2;
        }
    }
    std::printf("file filtered stored stream seconds rise_kb bytes_a_position estimate\n");
    for (int f = first; f < argc; ++f) {
        Bytes filtered;
        {
            const Bytes file = ReadFile(argv[f]);
            if (!Inflate(ImageData(file), filtered)) {
                std::printf("%s unreadable\n", argv[f]);
                continue;
            }
        }
        malloc_trim(0);
        ThoroughSearch search = SearchFor(filtered.size());
        if (rounds > 0)
            search.Iterations = rounds;
        if (oneBlock)
            search.SplitBlocks = false;
        RestartPeak();
        const long before = StatusKb("VmRSS:");
        const std::clock_t start = std::clock();
        Bytes stream;
        stream.reserve(filtered.size() + filtered.size() / 64 + 64);
        DeflateThoroughly(filtered.data(), filtered.size(), search.Iterations, search.SplitBlocks,
                          stream);
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        const long rise = StatusKb("VmHWM:") - before - static_cast<long>(stream.size() / 1024);
        const size_t part = std::min<size_t>(filtered.size(), 1000000);
        std::printf("%s %zu %zu %zu %.2f %ld %.1f %.1f\n", argv[f], filtered.size(),
                    ImageData(ReadFile(argv[f])).size(), stream.size(), seconds, rise,
                    static_cast<double>(rise) * 1024 / static_cast<double>(part),
                    static_cast<double>(ThoroughDeflateMemory(filtered.size())) /
                        static_cast<double>(part));
        std::fflush(stdout);
    }
    return 0;
}
