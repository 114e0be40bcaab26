// zlib against libdeflate at every level, on the bytes the PNG encoder really compresses: each
// input is decoded, fixed as the command line fixes it, and filtered as the encoder filters
// it; those buffers are then compressed by zlib (deflate with the encoder's parameters) at
// levels 0-9 and by libdeflate at levels 0-12, each level timed over the whole set (median of
// several rounds). Prints the sizes and times, and for each of our levels the fastest
// libdeflate level whose output is no larger than zlib's at that level.
//   qx_deflate_levels [--rounds N] [--generated] FILE_OR_FOLDER...
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "app/fix/EdgeFix.h"
#include "app/fix/FileOutcome.h"
#include "app/fix/FixOptions.h"
#include "app/fix/PngImageCodec.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/DeflateEngine.h"
#include "png/PngCodecRegistration.h"

namespace {

using Buffer = std::vector<uint8_t>;

// Keeps what it is given instead of compressing it.
class CapturingEngine final : public TDeflateEngine {
public:
    bool Compress(const uint8_t* input, size_t size, int, std::vector<uint8_t>& output) override {
        // Each call replaces the previous capture, and the level is ignored because nothing is
        // compressed here.
        captured.assign(input, input + size);
        output = {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};  // an empty zlib stream
        return true;
    }
    Buffer captured;
};

// Runs the real decoder, edge fix and encoder, with the capturing engine in the compressor's
// place, so the buffer is what the encoder hands over for compression. Returns false and leaves
// the output alone when decoding yields no image.
bool FilteredBytesOf(const Buffer& png, Buffer& filtered) {
    TMemoryStream bytes;
    bytes.Write(png.data(), static_cast<int64_t>(png.size()));
    FileResult ignored;
    std::unique_ptr<TBitmap> image = DecodePngImage(bytes, PngDecodeOptions{}, ignored).Image;
    if (!image) {
        return false;
    }
    FixEdges(*image, FixOptions{});
    CapturingEngine engine;
    // The PNG written here is thrown away; only the engine's capture is kept.
    TMemoryStream out;
    EncodePngImage(*image, PngEncodeOptions{.Level = 4, .Deflate = &engine}, out);
    filtered = std::move(engine.captured);
    return true;
}

// A file that cannot be opened gives an empty buffer, just as an empty file does.
Buffer ReadFile(const std::string& path) {
    Buffer data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
            data.insert(data.end(), block, block + n);
        }
        std::fclose(f);
    }
    return data;
}

// Folders are searched recursively for names ending in exactly ".png", while a path that is not a
// folder is taken whatever its extension. Files that do not decode are left out without a message,
// so the input count printed by main can be lower than the number of files.
void AddPath(const std::string& path, std::vector<Buffer>& inputs) {
    std::vector<std::string> files;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            if (entry.is_regular_file() && entry.path().extension() == ".png") {
                files.push_back(entry.path().string());
            }
        }
        // Directory iteration has no fixed order; sorting makes runs compress the inputs in the
        // same sequence.
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const std::string& file : files) {
        Buffer filtered;
        if (FilteredBytesOf(ReadFile(file), filtered)) {
            inputs.push_back(std::move(filtered));
        }
    }
}

// Compresses the whole input in one call and returns the compressed size, which is less than
// output.size() as a rule, since the buffer is sized for the worst case. Setting up and ending the
// stream happen inside, so they count in the measured time.
size_t ZlibCompress(const Buffer& input, int level, Buffer& output) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's parameters, so it is asked for after deflateInit2. A
    // buffer of this size lets a single deflate call with Z_FINISH complete the stream.
    output.resize(deflateBound(&z, static_cast<uLong>(input.size())));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    deflate(&z, Z_FINISH);
    const size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

// The result for one compressor at one level: the compressed size of all inputs together and the
// time of the median round.
struct Figure {
    uint64_t bytes = 0;
    double ms = 0;
};

// Compresses every input once per round; the median round's time.
Figure Measure(const std::vector<Buffer>& inputs, int rounds,
               const std::function<size_t(const Buffer&, Buffer&)>& compress) {
    Figure figure;
    std::vector<double> times;
    // Shared by all inputs and rounds, so its memory is reused once it has grown to the largest
    // size needed.
    Buffer output;
    for (int r = 0; r < rounds; ++r) {
        // Starts again at 0 each round, so the figure holds the total of one round and not the sum
        // over rounds.
        uint64_t bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Buffer& input : inputs) {
            bytes += compress(input, output);
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        figure.bytes = bytes;
    }
    std::sort(times.begin(), times.end());
    // Needs at least one round, which main ensures. Five rounds give index 2, the middle time;
    // four also give index 2, the slower of the middle two.
    figure.ms = times[times.size() / 2];
    return figure;
}

}  // namespace

int main(int argc, char* argv[]) {
    TPngCodecRegistration codec;
    int rounds = 5;
    std::vector<Buffer> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            // Text that is not a number reads as 0 and is raised to 1. Measuring starts after all
            // arguments are read, so the option may also follow the paths.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--generated") == 0) {
            for (uint32_t side : {64u, 128u, 256u, 512u, 1024u}) {
                Buffer filtered;
                if (FilteredBytesOf(SpriteInput(side, kRgba8).Png, filtered)) {
                    inputs.push_back(std::move(filtered));
                }
            }
        } else {
            AddPath(argv[i], inputs);
        }
    }
    uint64_t raw = 0;
    for (const Buffer& input : inputs) {
        raw += input.size();
    }
    std::printf("%zu inputs, %llu bytes filtered, %d rounds, median round\n\n", inputs.size(),
                static_cast<unsigned long long>(raw), rounds);

    // Indexed by level directly: 0 to 9 for zlib and 0 to 12 for libdeflate.
    std::vector<Figure> zlib(10), libdeflate(13);
    for (int level = 0; level <= 9; ++level) {
        zlib[level] = Measure(inputs, rounds, [level](const Buffer& in, Buffer& out) {
            return ZlibCompress(in, level, out);
        });
    }
    for (int level = 0; level <= 12; ++level) {
        // One compressor serves all inputs and rounds of a level, and its allocation stays outside
        // the timed part. The lambda holds the bare pointer, so it is freed only after Measure
        // returns.
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        libdeflate[level] = Measure(inputs, rounds, [c](const Buffer& in, Buffer& out) {
            // libdeflate returns 0 when the output does not fit; sizing the buffer to its bound
            // rules that out.
            out.resize(libdeflate_zlib_compress_bound(c, in.size()));
            return libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
        });
        libdeflate_free_compressor(c);
    }
    std::printf("| level | zlib bytes | zlib ms | libdeflate bytes | libdeflate ms |\n");
    std::printf("|---|---|---|---|---|\n");
    for (int level = 0; level <= 12; ++level) {
        if (level <= 9) {
            std::printf("| %d | %llu | %.1f ", level,
                        static_cast<unsigned long long>(zlib[level].bytes), zlib[level].ms);
        } else {
            // zlib stops at level 9, so its two columns stay blank for levels 10 to 12.
            std::printf("| %d | | ", level);
        }
        std::printf("| %llu | %.1f |\n", static_cast<unsigned long long>(libdeflate[level].bytes),
                    libdeflate[level].ms);
    }
    std::printf("\n| our level | libdeflate level | bytes vs zlib | speed vs zlib |\n");
    std::printf("|---|---|---|---|\n");
    for (int level = 0; level <= 9; ++level) {
        int best = -1;
        for (int m = 0; m <= 12; ++m) {
            // Say zlib needs 1000 bytes, and libdeflate levels 4, 5 and 6 give 1010 bytes in 6 ms,
            // 990 in 8 ms and 970 in 11 ms: level 4 is too large, and 5 beats 6 on time. The test
            // for best < 0 must come first, as it prevents indexing with -1. On equal times the
            // lower level stays.
            if (libdeflate[m].bytes <= zlib[level].bytes &&
                (best < 0 || libdeflate[m].ms < libdeflate[best].ms)) {
                best = m;
            }
        }
        if (best < 0) {
            std::printf("| %d | none is as small | | |\n", level);
            continue;
        }
        // A byte ratio below 1 means libdeflate's output is smaller, and a speed above 1 means it
        // is faster: 990 against 1000 bytes and 8 against 20 ms print as 0.9900 and 2.50x.
        std::printf(
            "| %d | %d | %.4f | %.2fx |\n", level, best,
            static_cast<double>(libdeflate[best].bytes) / static_cast<double>(zlib[level].bytes),
            zlib[level].ms / libdeflate[best].ms);
    }
    return 0;
}
