/*
 * Builds small PNG files chunk by chunk, without libpng's writer, and reads PNG files back through
 * libpng for comparison. Each source starts as a list of chunks tagged with a place and an
 * expected fate; the assembler then writes the signature, header, chunks by place, image data and
 * end chunk in file order. The chunk list must be complete before assembly, since the file bytes
 * are made from it. Reading back decodes the file twice, because libpng either interprets a chunk
 * or hands over its raw bytes. Both passes share one reader, whose callbacks find their state
 * through libpng's user pointers.
 */
#include "cli/ChunkedPngs.h"

#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace clitest {
namespace {

// Both visible colours need more than four columns and at least two rows, given the bounds in
// ShadeAt. The hIST counts in Palette8 are worked out from this size and must change with it.
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 6;

// Most significant byte first, as PNG stores its integers: 45455 is 0xB18F and becomes 00 00 B1
// 8F.
void Put32(Bytes& out, uint32_t value) {
    out.insert(out.end(), {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// Keeps the low 16 bits only, high byte first, so a caller must pass at most 65535: 51400 becomes
// C8 C8.
void Put16(Bytes& out, uint32_t value) {
    out.insert(out.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// Copies by the string's length, so a NUL inside it is kept and no terminator is added. Callers
// append '\0' to a std::string because a NUL within a plain literal would end the conversion
// there.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Makes a complete zlib stream, the form that IDAT, iCCP and zTXt all hold. The buffer starts at
// zlib's upper bound; compress then sets size to the bytes really written, and the resize cuts off
// the rest.
Bytes Deflated(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// Length, type, data and zlib's CRC over type and data (PNG standard, section 5.3).
void AppendChunk(Bytes& file, const std::string& type, const Bytes& data) {
    // The length counts the data alone, without type or CRC, so IEND gets 0 here while its CRC
    // still covers the four type bytes.
    Put32(file, static_cast<uint32_t>(data.size()));
    Bytes typed = Text(type);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    Put32(file, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A profile libpng takes: a header of the given colour space with a D50 illuminant and no tags,
// then bytes that compress badly, since libpng refuses an iCCP chunk shorter than 92 bytes.
Bytes Profile(const char (&space)[5]) {
    // The profile's first four bytes give its own size, high byte first: with only byte 2 set to 1
    // they read 0x00000100, which is 256. A new vector size needs a new value here.
    Bytes icc(256, 0);
    icc[2] = 1;
    uint32_t noise = 12345;
    // Starts after the 128-byte header and the four-byte tag count, which stays zero. The unsigned
    // arithmetic wraps in a defined way and the seed is fixed, so every run gives the same bytes.
    for (size_t i = 132; i < icc.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        icc[i] = static_cast<uint8_t>(noise >> 16);
    }
    icc[8] = 2;
    icc[9] = 0x10;
    std::memcpy(icc.data() + 12, "mntr", 4);
    std::memcpy(icc.data() + 16, space, 4);
    std::memcpy(icc.data() + 20, "XYZ ", 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    const uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::memcpy(icc.data() + 68, d50, 12);
    // An iCCP chunk holds the profile name, a NUL, the compression method (0 for deflate) and then
    // the compressed profile.
    Bytes data = Text(std::string("hand made") + '\0');
    data.push_back(0);
    const Bytes packed = Deflated(icc);
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

Bytes Numbers32(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t value : values) {
        Put32(out, value);
    }
    return out;
}

Bytes Numbers16(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t value : values) {
        Put16(out, value);
    }
    return out;
}

Bytes CompressedText(const std::string& keyword, const std::string& text) {
    Bytes data = Text(keyword);
    // The first zero ends the keyword and the second names the compression method, deflate.
    data.insert(data.end(), {0, 0});
    const Bytes packed = Deflated(Text(text));
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

Bytes InternationalText() {
    Bytes data = Text("Title");
    // One zero ends the keyword; the next two are the compression flag and method, so the UTF-8
    // text at the end stands uncompressed. The language tag and translated keyword each need their
    // own NUL after them.
    data.insert(data.end(), {0, 0, 0});
    const Bytes language = Text("en-GB");
    data.insert(data.end(), language.begin(), language.end());
    data.push_back(0);
    const Bytes translated = Text("Titel");
    data.insert(data.end(), translated.begin(), translated.end());
    data.push_back(0);
    const Bytes text = Text("A sprite \xE2\x80\x94 with a dash");
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

Bytes SuggestedPalette() {
    Bytes data = Text("ramp");
    // The zero ends the palette's name and 8 is the sample depth. That depth makes each entry six
    // bytes: red, green, blue, alpha and a two-byte frequency, here 10.
    data.insert(data.end(), {0, 8});
    for (uint8_t level : {0, 128, 255}) {
        data.insert(data.end(), {level, level, 64, 255, 0, 10});
    }
    return data;
}

// The chunks every source has, with the colour space given apart; the rest of each place is
// filled by the source. The unknown chunks: "prVt" is marked safe to copy, "prVT" is not.
std::vector<HandChunk> CommonChunks(bool palette) {
    // Only a file with a PLTE chunk has a place after it. In the other layouts these chunks must
    // be expected before the palette, or the place libpng reports would not match.
    const Group between = palette ? Group::AfterPalette : Group::BeforePalette;
    return {
        {"cICP", {1, 13, 0, 1}, Group::BeforePalette, ChunkFate::Kept},
        {"mDCV", Numbers16({35400, 14600, 8500, 39850, 6550, 2300, 15635, 16450}),
         Group::BeforePalette, ChunkFate::Kept},
        {"cLLI", Numbers32({10000000, 4000000}), Group::BeforePalette, ChunkFate::Kept},
        {"prVt", Text("safe before PLTE"), Group::BeforePalette, ChunkFate::Kept},
        {"prVT", Text("unsafe before PLTE"), Group::BeforePalette, ChunkFate::Dropped},
        {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}, between, ChunkFate::Kept},
        {"sPLT", SuggestedPalette(), between, ChunkFate::Kept},
        {"tEXt", Text(std::string("Copyright") + '\0' + "CC-BY-SA 4.0"), between, ChunkFate::Kept},
        {"eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}, between, ChunkFate::Kept},
        {"poSt", Text("safe between PLTE and IDAT"), between, ChunkFate::Kept},
        {"tIME", {0x07, 0xEA, 12, 31, 23, 59, 58}, Group::AfterImageData, ChunkFate::Kept},
        {"zTXt", CompressedText("Comment", "made by hand"), Group::AfterImageData, ChunkFate::Kept},
        {"iTXt", InternationalText(), Group::AfterImageData, ChunkFate::Kept},
        {"enDs", Text("safe after IDAT"), Group::AfterImageData, ChunkFate::Kept},
        {"enDS", Text("unsafe after IDAT"), Group::AfterImageData, ChunkFate::Dropped},
    };
}

// sRGB with the gamma and chromaticities that go with it, so that libpng finds them consistent.
std::vector<HandChunk> StandardColourSpace() {
    // Gamma and chromaticities are stored as fractions times 100000: 45455 stands for 0.45455 and
    // 31270 for 0.3127.
    return {
        {"sRGB", {0}, Group::BeforePalette, ChunkFate::Kept},
        {"gAMA", Numbers32({45455}), Group::BeforePalette, ChunkFate::Kept},
        {"cHRM", Numbers32({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}),
         Group::BeforePalette, ChunkFate::Kept},
    };
}

// Transparent black on the left, a half-transparent column, then two visible colours in rows:
// the fix changes the hidden colours next to the edge.
enum class Shade { Hidden, Edge, First, Second };
// The enum's values double as palette indices in Scanlines, so their order must match the PLTE
// entries made in AssembleFile.
Shade ShadeAt(uint32_t x, uint32_t y) {
    if (x < 3) {
        return Shade::Hidden;
    }
    if (x == 3) {
        return Shade::Edge;
    }
    return y % 2 == 0 ? Shade::First : Shade::Second;
}

// The backgrounds in GreyAlpha8 and Rgba16 repeat samples of these colours as plain numbers, so a
// change here must be made there too.
constexpr uint8_t kFirst[3] = {200, 40, 30};
constexpr uint8_t kSecond[3] = {30, 90, 200};

// Gives the raw image data before compression. A row is a filter byte and its pixels: 9 bytes for
// the palette, 17 for grey with alpha, 33 for 8-bit RGBA and 65 for 16-bit.
Bytes Scanlines(const ChunkedSource& source, bool clean) {
    Bytes rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        // Filter type 0, none: the samples that follow are stored as they are.
        rows.push_back(0);
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Shade shade = ShadeAt(x, y);
            const uint8_t* colour = shade == Shade::Second ? kSecond : kFirst;
            const uint8_t hiddenAlpha = clean ? 64 : 0;
            const uint8_t alpha = shade == Shade::Hidden ? hiddenAlpha
                                  : shade == Shade::Edge ? 128
                                                         : 255;
            const bool hidden = shade == Shade::Hidden && !clean;
            switch (source.colorType) {
                case 3:
                    // The index is the same whether clean or not; the palette's alpha comes from
                    // tRNS in AssembleFile.
                    rows.push_back(static_cast<uint8_t>(shade));
                    break;
                case 4:
                    rows.insert(rows.end(), {static_cast<uint8_t>(hidden ? 0 : colour[2]), alpha});
                    break;
                default:
                    for (uint8_t sample : {colour[0], colour[1], colour[2], alpha}) {
                        // Hidden means alpha is 0 here, so a sample either differs from it and
                        // becomes 0 or is 0 already: the whole pixel is zero.
                        const uint8_t value = hidden && sample != alpha ? 0 : sample;
                        rows.push_back(value);
                        if (source.bitDepth == 16) {
                            // Repeating the byte gives the exact 16-bit form of an 8-bit sample,
                            // 200 becoming 0xC8C8. The clean picture gets 0xC892 instead, which 8
                            // bits cannot hold; its alpha changes as well, 255 becoming 0xFFA5.
                            rows.push_back(static_cast<uint8_t>(clean ? value ^ 0x5A : value));
                        }
                    }
            }
        }
    }
    return rows;
}

// Places the chunks by group and, within a group, in list order, so a source may add its chunks in
// any order between groups. The file is assigned afresh, not appended to.
void AssembleFile(ChunkedSource& source, bool clean) {
    Bytes& file = source.file;
    file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header = Numbers32({kWidth, kHeight});
    header.insert(header.end(), {static_cast<uint8_t>(source.bitDepth),
                                 static_cast<uint8_t>(source.colorType), 0, 0, 0});
    AppendChunk(file, "IHDR", header);
    for (const HandChunk& chunk : source.chunks) {
        if (chunk.place == Group::BeforePalette) {
            AppendChunk(file, chunk.type, chunk.data);
        }
    }
    if (source.colorType == 3) {
        Bytes palette = {0, 0, 0};
        // Entries 1 and 2 are the same colour, since edge pixels differ from the first visible
        // ones in alpha only. The second colour thus lands at index 3.
        for (int i = 0; i < 2; ++i) {
            palette.insert(palette.end(), kFirst, kFirst + 3);
        }
        palette.insert(palette.end(), kSecond, kSecond + 3);
        AppendChunk(file, "PLTE", palette);
        // Must follow PLTE, whose entries it refers to. It covers entries 0 and 1; those beyond
        // its end count as opaque.
        AppendChunk(file, "tRNS", {static_cast<uint8_t>(clean ? 64 : 0), 128});
    }
    for (const HandChunk& chunk : source.chunks) {
        if (chunk.place == Group::AfterPalette) {
            AppendChunk(file, chunk.type, chunk.data);
        }
    }
    AppendChunk(file, "IDAT", Deflated(Scanlines(source, clean)));
    for (const HandChunk& chunk : source.chunks) {
        if (chunk.place == Group::AfterImageData) {
            AppendChunk(file, chunk.type, chunk.data);
        }
    }
    AppendChunk(file, "IEND", {});
}

ChunkedSource Rgba8() {
    ChunkedSource s;
    s.name = "rgba8.png";
    s.chunks = {{"iCCP", Profile("RGB "), Group::BeforePalette, ChunkFate::RgbProfile}};
    const std::vector<HandChunk> common = CommonChunks(false);
    s.chunks.insert(s.chunks.end(), common.begin(), common.end());
    s.chunks.push_back({"sBIT", {5, 6, 5, 8}, Group::BeforePalette, ChunkFate::SigBits});
    // White, which no pixel has: a palette of the pixels cannot say it.
    s.chunks.push_back(
        {"bKGD", Numbers16({255, 255, 255}), Group::BeforePalette, ChunkFate::Background});
    s.background[0] = s.background[1] = s.background[2] = 255;
    std::memcpy(s.sigBits, (const uint8_t[4]){5, 6, 5, 8}, 4);
    return s;
}

// Grey chunks hold one grey sample where the checks expect three, so the background and
// significant bits are repeated for red, green and blue. The grey 200 is the blue sample of
// kSecond, which Scanlines uses as the grey level, so visible pixels have it.
ChunkedSource GreyAlpha8() {
    ChunkedSource s;
    s.name = "grey-alpha8.png";
    s.colorType = 4;
    s.chunks = {{"iCCP", Profile("GRAY"), Group::BeforePalette, ChunkFate::GreyProfile}};
    const std::vector<HandChunk> common = CommonChunks(false);
    s.chunks.insert(s.chunks.end(), common.begin(), common.end());
    s.chunks.push_back({"sBIT", {7, 8}, Group::BeforePalette, ChunkFate::SigBits});
    s.chunks.push_back({"bKGD", Numbers16({200}), Group::BeforePalette, ChunkFate::Background});
    s.background[0] = s.background[1] = s.background[2] = 200;
    std::memcpy(s.sigBits, (const uint8_t[4]){7, 7, 7, 8}, 4);
    return s;
}

ChunkedSource Palette8() {
    ChunkedSource s;
    s.name = "palette8.png";
    s.colorType = 3;
    s.chunks = StandardColourSpace();
    const std::vector<HandChunk> common = CommonChunks(true);
    s.chunks.insert(s.chunks.end(), common.begin(), common.end());
    s.chunks.push_back({"sBIT", {6, 6, 6}, Group::BeforePalette, ChunkFate::SigBits});
    // In a palette file bKGD is an index, not a colour; entry 3 is kSecond, which is what the
    // checks compare with.
    s.chunks.push_back({"bKGD", {3}, Group::AfterPalette, ChunkFate::Background});
    // One count per palette entry, from ShadeAt over 8 by 6 pixels: three hidden columns make 18,
    // the edge column 6, and the four visible columns split by row into 12 and 12.
    s.chunks.push_back(
        {"hIST", Numbers16({18, 6, 12, 12}), Group::AfterPalette, ChunkFate::Dropped});
    std::copy(kSecond, kSecond + 3, s.background);
    std::memcpy(s.sigBits, (const uint8_t[4]){6, 6, 6, 0}, 4);
    return s;
}

ChunkedSource Rgba16() {
    ChunkedSource s;
    s.name = "rgba16.png";
    s.bitDepth = 16;
    s.chunks = StandardColourSpace();
    const std::vector<HandChunk> common = CommonChunks(false);
    s.chunks.insert(s.chunks.end(), common.begin(), common.end());
    s.chunks.push_back({"sBIT", {12, 12, 12, 16}, Group::BeforePalette, ChunkFate::SigBits});
    // Multiplying by 257 repeats the byte, so 200 becomes 51400, or 0xC8C8. This equals the first
    // visible colour exactly in the ordinary picture, but not in the clean one, whose low bytes
    // differ.
    s.chunks.push_back({"bKGD", Numbers16({200 * 257, 40 * 257, 30 * 257}), Group::BeforePalette,
                        ChunkFate::Background});
    s.background[0] = 200 * 257;
    s.background[1] = 40 * 257;
    s.background[2] = 30 * 257;
    std::memcpy(s.sigBits, (const uint8_t[4]){12, 12, 12, 16}, 4);
    return s;
}

// Shared by the callbacks through libpng's error and io pointers. It only points at the file and
// the result, so both must outlive the read.
struct ReadState {
    ReadBack* out;
    const Bytes* file;
    size_t at = 0;
    char error[256] = {};
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->at + count > state->file->size()) {
        // Does not return: it jumps through OnError back to Read, so the copy below runs only when
        // enough bytes remain.
        png_error(png, "read past the end");
    }
    std::memcpy(out, state->file->data() + state->at, count);
    state->at += count;
}

// libpng requires that this handler never return. The message is copied first, cut to 255
// characters if longer, because the jump abandons the stack frames it may live in.
void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Returns normally, so decoding goes on after a warning.
void OnWarning(png_structp png, png_const_charp message) {
    static_cast<ReadState*>(png_get_error_ptr(png))->out->warnings.push_back(message);
}

// Reads the whole file; with keepAll every ancillary chunk is kept as libpng found it.
bool Read(const Bytes& file, ReadBack& out, bool keepAll, std::string& error) {
    ReadState state{&out, &file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &state, ReadBytes);
    // Declared before setjmp, so that an error jump does not skip their construction and they are
    // destroyed on either way out.
    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    // A libpng error in the calls below lands here. The result may be partly filled by then, so
    // callers must not use it after false.
    if (setjmp(png_jmpbuf(png))) {
        error = state.error;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (keepAll) {
        static const png_byte kTypes[] =
            "iCCP\0sRGB\0gAMA\0cHRM\0cICP\0mDCV\0cLLI\0pHYs\0sBIT\0bKGD\0hIST\0sPLT\0tEXt\0"
            "zTXt\0iTXt\0eXIf\0tIME";
        // With a count of zero this covers only chunks libpng does not know. The known ones must
        // be listed in the second call, as 17 names of five bytes each, NUL included; tRNS is not
        // listed and is still interpreted.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kTypes, 17);
    }
    png_read_info(png, info);
    out.colorType = png_get_color_type(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0) {
        out.palette.clear();
        for (int i = 0; i < entries; ++i) {
            out.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    }
    // These values exist only when libpng interprets the chunks. They are copied, as the pointers
    // lead into memory that goes with the info struct.
    if (!keepAll) {
        png_color_16p background = nullptr;
        out.hasBackground = png_get_bKGD(png, info, &background) != 0;
        if (out.hasBackground) {
            out.background = *background;
        }
        png_color_8p bits = nullptr;
        out.hasSigBits = png_get_sBIT(png, info, &bits) != 0;
        if (out.hasSigBits) {
            out.sigBits = *bits;
        }
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) != 0 && alphas) {
        out.paletteAlpha.assign(alphas, alphas + alphaCount);
    }
    // Sized before any transformation is asked for, so rows hold samples as stored: 8 bytes each
    // for the palette source, 64 for 16-bit RGBA. The vector must not grow once the pointers are
    // taken.
    rows.assign(png_get_image_height(png, info), Bytes(png_get_rowbytes(png, info)));
    for (Bytes& row : rows) {
        pointers.push_back(row.data());
    }
    png_set_interlace_handling(png);
    png_read_image(png, pointers.data());
    // Collects the chunks after the image data into info, so it must run before the unknown chunks
    // are fetched.
    png_read_end(png, info);
    if (keepAll) {
        png_unknown_chunkp chunks = nullptr;
        const int count = png_get_unknown_chunks(png, info, &chunks);
        for (int i = 0; i < count; ++i) {
            ReadChunk chunk;
            chunk.type.assign(reinterpret_cast<const char*>(chunks[i].name), 4);
            chunk.data.assign(chunks[i].data, chunks[i].data + chunks[i].size);
            chunk.place = static_cast<Group>(chunks[i].location);
            out.chunks.push_back(std::move(chunk));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    out.rows = std::move(rows);
    return true;
}

}  // namespace

std::vector<ChunkedSource> ChunkedSources(bool clean) {
    std::vector<ChunkedSource> sources = {Rgba8(), GreyAlpha8(), Palette8(), Rgba16()};
    for (ChunkedSource& source : sources) {
        AssembleFile(source, clean);
    }
    return sources;
}

// The first pass fills the header, pixels and interpreted values, the second only supplies raw
// chunks and its warnings. A warning that both passes raise is therefore listed twice.
bool ReadBackWithLibpng(const Bytes& file, ReadBack& out, std::string& error) {
    out = ReadBack{};
    ReadBack kept;
    if (!Read(file, out, false, error) || !Read(file, kept, true, error)) {
        return false;
    }
    out.chunks = std::move(kept.chunks);
    out.warnings.insert(out.warnings.end(), kept.warnings.begin(), kept.warnings.end());
    return true;
}

}  // namespace clitest
