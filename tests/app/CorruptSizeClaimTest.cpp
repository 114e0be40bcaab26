// Small files that claim huge images. Each must be refused by its reader and left alone by the
// pipeline without the process ever asking for more than about a row of memory: the claim
// alone must never turn into an allocation. Every request to the C allocator (which also
// serves operator new, zlib and the pixel buffers' calloc) is watched, so no path around
// operator new escapes the measure.
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "PipelineFixtures.h"
#include "app/PipelineControls.h"
#include "core/Exception.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"
#include "support/BmpFile.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using pipelinefixtures::EnsurePngCodec;
using testsupport::Put16;
using testsupport::Put32;

namespace {

std::atomic<int> gWatchers{0};
std::atomic<size_t> gLargestRequest{0};

void NoteRequest(size_t size) {
    if (gWatchers.load(std::memory_order_relaxed) == 0) {
        return;
    }
    size_t seen = gLargestRequest.load(std::memory_order_relaxed);
    while (size > seen && !gLargestRequest.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_WATCH_THROUGH_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_WATCH_THROUGH_SANITIZER 1
#endif

#ifdef QX_WATCH_THROUGH_SANITIZER
// The sanitizer owns the allocator; it reports every allocation to an installed hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void SanitizerMallocHook(const volatile void*, size_t size) {
    NoteRequest(size);
}
// The sanitizer takes a pair of hooks only, never a lone allocation hook.
void SanitizerFreeHook(const volatile void*) {}
const int kHookInstalled =
    __sanitizer_install_malloc_and_free_hooks(&SanitizerMallocHook, &SanitizerFreeHook);
}  // namespace
#else
// Without a sanitizer the executable's own malloc, calloc and realloc take precedence over the
// C library's for every caller in the process; they note the size and pass the call on.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
    NoteRequest(size);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    size_t total = 0;
    NoteRequest(__builtin_mul_overflow(count, size, &total) ? SIZE_MAX : total);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    NoteRequest(size);
    return __libc_realloc(block, size);
}
}
#endif

namespace {

// The largest single request to the allocator while the watch lives.
class LargestRequestWatch {
public:
    LargestRequestWatch() {
        gLargestRequest = 0;
        ++gWatchers;
    }
    ~LargestRequestWatch() { --gWatchers; }
    LargestRequestWatch(const LargestRequestWatch&) = delete;
    LargestRequestWatch& operator=(const LargestRequestWatch&) = delete;
    size_t Largest() const { return gLargestRequest.load(); }
};

// A row of the widest image either reader accepts (65535 pixels of 16-bit RGBA, with its
// filter byte) and the bookkeeping around it stay below this.
constexpr size_t kAboutARow = size_t{1} << 20;

void PutBig32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

Bytes PngChunk(const std::string& type, const Bytes& data) {
    Bytes out;
    PutBig32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    if (!data.empty()) {  // zlib answers 0 for a null buffer, whatever the CRC so far
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    PutBig32(out, static_cast<uint32_t>(crc));
    return out;
}

Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// Signature, a header claiming width x height, the chunks given, image data for the first
// hundred scanline bytes, end.
Bytes ClaimingPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                  uint8_t interlace, const Bytes& between = {}) {
    Bytes header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {depth, colorType, 0, 0, interlace});
    Bytes out(PngSignature, PngSignature + 8);
    for (const Bytes& part : {PngChunk("IHDR", header), between,
                              PngChunk("IDAT", Deflate(Bytes(100, 0))), PngChunk("IEND", {})}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes HugeLengthPng() {
    Bytes out = ClaimingPng(1, 1, 8, 0, 0);
    out.resize(out.size() - 12);  // without the end chunk
    PutBig32(out, 0x7FFFFFF0u);
    for (char c : std::string("tEXtonly a few bytes follow")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

struct BmpFields {
    uint32_t dataOffset = 54;
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 32;
    uint32_t colorsUsed = 0;
    size_t tailBytes = 16;  // zero bytes after the header (table and pixels)
};

Bytes ClaimingBmp(const BmpFields& f) {
    Bytes out = {'B', 'M'};
    Put32(out, static_cast<uint32_t>(54 + f.tailBytes));
    Put32(out, 0);
    Put32(out, f.dataOffset);
    Put32(out, f.headerSize);
    Put32(out, static_cast<uint32_t>(f.width));
    Put32(out, static_cast<uint32_t>(f.height));
    Put16(out, 1);
    Put16(out, f.bitCount);
    Put32(out, 0);  // compression
    Put32(out, 0);  // image size
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, f.colorsUsed);
    Put32(out, 0);
    out.resize(out.size() + f.tailBytes, 0);
    return out;
}

BmpFields With(void (*change)(BmpFields&)) {
    BmpFields f;
    change(f);
    return f;
}

std::string ClassNameOf(const std::exception& error) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? name.get() : typeid(error).name();
}

// "" when the reader takes the bytes, otherwise the class of the error it throws.
template <typename Image>
std::string ReadOutcome(const Bytes& bytes) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    Image image;
    try {
        image.ReadFromStream(stream);
    } catch (const Exception& error) {
        return ClassNameOf(error);
    }
    return "";
}

struct ClaimCase {
    const char* name;
    Bytes bytes;
    const char* error;  // what the reader throws
};

std::vector<ClaimCase> PngClaims() {
    Bytes palette = PngChunk("PLTE", Bytes(6, 0x80));
    return {
        {"rgba8_65535x65535", ClaimingPng(65535, 65535, 8, 6, 0), "EPngUnexpectedEnd"},
        {"rgba8_65535x65535_adam7", ClaimingPng(65535, 65535, 8, 6, 1), "EPngUnexpectedEnd"},
        {"rgba16_65535x65535", ClaimingPng(65535, 65535, 16, 6, 0), "EPngUnexpectedEnd"},
        {"index1_65535x65535", ClaimingPng(65535, 65535, 1, 3, 0, palette), "EPngUnexpectedEnd"},
        {"grey1_65535x65535_adam7", ClaimingPng(65535, 65535, 1, 0, 1), "EPngUnexpectedEnd"},
        {"rgba8_1x65535", ClaimingPng(1, 65535, 8, 6, 0), "EPngUnexpectedEnd"},
        {"rgba16_65535x300", ClaimingPng(65535, 300, 16, 6, 0), "EPngUnexpectedEnd"},
        {"width_65536", ClaimingPng(65536, 1, 8, 6, 0), "EPNGSizeExceeds"},
        {"both_2e31", ClaimingPng(0x80000000u, 0x80000000u, 8, 6, 0), "EPNGSizeExceeds"},
        {"chunk_length_2e31", HugeLengthPng(), "EPngInvalidCRC"},
    };
}

std::vector<ClaimCase> BmpClaims() {
    const char* refused = "EInvalidGraphic";
    return {
        {"argb_65535x65535", ClaimingBmp(With([](BmpFields& f) { f.width = f.height = 65535; })),
         refused},
        {"argb_widest_and_tallest",
         ClaimingBmp(With([](BmpFields& f) { f.width = f.height = 0x7FFFFFFF; })), refused},
        {"top_down_tallest", ClaimingBmp(With([](BmpFields& f) { f.height = -0x7FFFFFFF; })),
         refused},
        {"mono_widest_and_tallest", ClaimingBmp(With([](BmpFields& f) {
             f.bitCount = 1;
             f.width = f.height = 0x7FFFFFFF;
         })),
         refused},
        {"colours_used_4e9", ClaimingBmp(With([](BmpFields& f) {
             f.bitCount = 8;
             f.colorsUsed = 0xFFFFFFFF;
         })),
         refused},
        {"colours_used_256_without_table", ClaimingBmp(With([](BmpFields& f) {
             f.bitCount = 8;
             f.colorsUsed = 256;
         })),
         refused},
        {"data_offset_4e9", ClaimingBmp(With([](BmpFields& f) { f.dataOffset = 0xFFFFFFFF; })),
         refused},
        {"header_size_4e9", ClaimingBmp(With([](BmpFields& f) { f.headerSize = 0xFFFFFFF0; })),
         refused},
    };
}

template <typename Image>
void ExpectRefusedWithinARow(const ClaimCase& c, const std::string& fileName) {
    SCOPED_TRACE(c.name);
    LargestRequestWatch watch;
    EXPECT_EQ(ReadOutcome<Image>(c.bytes), c.error);
    EXPECT_LT(watch.Largest(), kAboutARow) << "reading asked for that much at once";

    TempDir dir;
    const std::string path = dir / fileName;
    WriteFileBytes(path, c.bytes);
    PipelineControls controls;
    controls.AlphaText = "128";
    controls.ColorFillChecked = true;
    controls.ColorFillText = "$FF00FF";
    LargestRequestWatch pipelineWatch;
    DispatchFile(path, controls);
    EXPECT_LT(pipelineWatch.Largest(), kAboutARow) << "the pipeline asked for that much at once";
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{fileName});
}

TEST(CorruptSizeClaim, PngClaimsAreRefusedWithinARowOfMemory) {
    EnsurePngCodec();
    for (const ClaimCase& c : PngClaims()) {
        ExpectRefusedWithinARow<TPNGObject>(c, "claim.png");
    }
}

TEST(CorruptSizeClaim, BmpClaimsAreRefusedWithinARowOfMemory) {
    for (const ClaimCase& c : BmpClaims()) {
        ExpectRefusedWithinARow<TBitmap>(c, "claim.bmp");
    }
}

// The watch itself must see the pixel buffers, which are allocated with calloc rather than
// operator new: a real 1024 x 1024 image has to show up as a request of its size.
TEST(CorruptSizeClaim, WatchSeesThePixelBuffers) {
    EnsurePngCodec();
    Bytes raw;
    for (int row = 0; row < 1024; ++row) {
        raw.push_back(0);
        raw.resize(raw.size() + 1024 * 4, 0x40);
    }
    Bytes header;
    PutBig32(header, 1024);
    PutBig32(header, 1024);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Bytes png(PngSignature, PngSignature + 8);
    for (const Bytes& part :
         {PngChunk("IHDR", header), PngChunk("IDAT", Deflate(raw)), PngChunk("IEND", {})}) {
        png.insert(png.end(), part.begin(), part.end());
    }
    LargestRequestWatch watch;
    EXPECT_EQ(ReadOutcome<TPNGObject>(png), "");
    EXPECT_GE(watch.Largest(), size_t{1024} * 1024 * 3);
}

}  // namespace
