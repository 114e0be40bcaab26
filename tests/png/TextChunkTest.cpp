// Text chunks, plain and compressed: what they make of the bytes of a file, what they write
// back, and how compressed text that inflates without end is stopped. libpng reads what we
// write as an independent check of framing, CRC and zlib data.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/TMemoryStream.h"
#include "png/AllocationProbe.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIDAT.h"
#include "png/TChunktIME.h"
#include "png/TChunkzTXt.h"
#include "png/TPNGObject.h"
#include "support/LibpngReader.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;
using pngtest::Text;

// A 1 x 1 grey image with the given chunks before its image data.
std::string LoadWith(TPNGObject& image, const Bytes& chunks) {
    // The two zero bytes are the whole image data of this picture: a filter type byte of 0 and one
    // black sample. An empty string from the load means success, which is what the tests compare
    // with.
    return pngtest::LoadInto(
        image, pngtest::MakePngWith(pngtest::HeaderData(1, 1, 8, 0), chunks, Bytes{0, 0}));
}

// The framed chunk as the chunk writes it: length, type, data, CRC. Empty when it wrote
// nothing.
Bytes WrittenFrame(TChunk& chunk, bool* result = nullptr) {
    TMemoryStream stream;
    bool wrote = chunk.WriteChunk(stream);
    // The frame is the return value, so the result of WriteChunk goes out through a pointer that
    // callers may leave null.
    if (result) {
        *result = wrote;
    }
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The data of a framed chunk.
Bytes DataOf(const Bytes& frame) {
    // Length, type and CRC take 4 bytes each, so anything below 12 bytes cannot be a frame and
    // gives no data. For the 6 data bytes of "AB\0CDE" the frame has 18 bytes and the data is
    // bytes 8 to 13.
    return frame.size() < 12 ? Bytes{} : Bytes(frame.begin() + 8, frame.end() - 4);
}

std::string AsString(const Bytes& bytes) {
    // Built from a range and not from a pointer, so zero bytes stay in the string.
    return std::string(bytes.begin(), bytes.end());
}

Bytes ZlibInflate(const Bytes& data) {
    // Room for 65536 bytes, far above the 3000 of the longest text inflated here. A larger text
    // would make uncompress fail with Z_BUF_ERROR.
    Bytes out(1 << 16);
    // Passes the room in and takes the inflated length out, so the buffer is cut to it afterwards.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, data.data(), data.size()), Z_OK);
    out.resize(size);
    return out;
}

// What libpng reads from a PNG stream: its texts (keyword, text, compressed or not), or ok =
// false when it refuses the stream.
struct LibpngView {
    // Set only as the last step of a complete read, so leaving through the error branch reports
    // false.
    bool ok = false;
    std::vector<std::pair<std::string, std::string>> texts;
    // Runs parallel to texts: entry i tells how text i was stored.
    std::vector<int> compression;
};

LibpngView ReadWithLibpng(const Bytes& stream) {
    LibpngView view;
    testsupport::LibpngSource source{&stream};
    // With no error callback given, libpng prints its message and jumps to the setjmp point below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                             &testsupport::IgnoreLibpngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return view;
    }
    png_set_read_fn(png, &source, &testsupport::ReadFromLibpngSource);
    // Reads up to the first IDAT chunk, so only texts placed before the image data are seen.
    // PngAround puts its chunks there.
    png_read_info(png, info);
    png_textp texts = nullptr;
    int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        // The strings belong to info and go away with it, so they are copied before the structs
        // are destroyed. Using text_length keeps a zero byte inside a text from cutting it short.
        view.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
        view.compression.push_back(texts[i].compression);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    view.ok = true;
    return view;
}

// A PNG stream around chunks exactly as our codec framed them.
Bytes PngAround(const Bytes& framedChunks) {
    return pngtest::MakePngWith(pngtest::HeaderData(1, 1, 8, 0), framedChunks, Bytes{0, 0});
}

// A zlib stream of `size` zero bytes, made without holding them. After a full flush deflate
// has forgotten its history, so every further mebibyte of zeros compresses to the same bytes.
Bytes ZlibOfZeros(uint64_t size) {
    // The zero buffer has this size, so run must never be asked for more than one piece at a time.
    constexpr size_t kPiece = size_t{1} << 20;
    std::vector<uint8_t> zeros(kPiece, 0);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    auto run = [&](size_t count, int flush) {
        // Large enough for one deflate call to take all the input and finish the flush, so run
        // needs no loop. The 64 extra bytes leave room for the flush marker and the header.
        Bytes out(deflateBound(&z, count) + 64);
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(count);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    Bytes out = run(0, Z_FULL_FLUSH);  // the zlib header and an empty block
    // Compressed once and then repeated. The flush before it makes it independent of earlier data,
    // and the flush after it ends it on a byte boundary, so copies can be joined end to end.
    Bytes piece = run(kPiece, Z_FULL_FLUSH);
    // For 4 GiB this appends 4096 copies. For a size below one piece it appends none, and the tail
    // holds all the zeros.
    for (uint64_t i = 0; i < size / kPiece; ++i) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    // Holds the remaining zeros, the final block and the four checksum bytes. With a size that is
    // a multiple of the piece, it holds no zeros at all.
    Bytes tail = run(size % kPiece, Z_FINISH);
    deflateEnd(&z);
    // The Adler-32 of n zeros: the low sum stays 1 and the high sum counts the bytes.
    auto adler = static_cast<uint32_t>(((size % 65521) << 16) | 1);
    // deflate saw just one piece and the remainder, so its own checksum does not fit the repeated
    // data and is replaced, high byte first. For 3 zeros the value is 0x00030001, stored as 00 03
    // 00 01.
    for (int i = 0; i < 4; ++i) {
        tail[tail.size() - 4 + i] = static_cast<uint8_t>(adler >> (24 - 8 * i));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Each case goes through a whole file: the chunk is loaded, its fields are compared, and the same
// object is written again. The written bytes can differ from those read, because the zero byte
// after the keyword is written even when the file had none.
TEST(TextChunk, ReadsAndWritesBytesOfTheFile) {
    struct Case {
        const char* name;
        Bytes data;
        std::string key;
        std::string content;
        Bytes written;
    };
    // PNG allows keywords of at most 79 bytes; this one must come through whole in both
    // directions.
    const std::string longKey(200, '\xFF');
    const Case cases[] = {
        {"keyword and text", Text("AB\0CDE"), "AB", "CDE", Text("AB\0CDE")},
        {"two bytes are too short to read", Text("A\0"), "", "", Text("\0")},
        {"no zero byte: all keyword", Text("ABCDE"), "ABCDE", "", Text("ABCDE\0")},
        {"three bytes, empty text", Text("AB\0"), "AB", "", Text("AB\0")},
        {"empty keyword", Text("\0xyz"), "", "xyz", Text("\0xyz")},
        {"zero bytes inside the text", Text("K\0a\0b"), "K", std::string("a\0b", 3),
         Text("K\0a\0b")},
        {"no keyword rules", Concat({Text(longKey), Text("\0t")}), longKey, "t",
         Concat({Text(longKey), Text("\0t")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, Chunk("tEXt", c.data)), "");
        auto* text = image.ChunkSequence.FirstOfClass<TChunktEXt>();
        ASSERT_NE(text, nullptr);
        // FirstOfClass also finds derived classes, so the exact class is checked separately.
        EXPECT_TRUE(text->IsExactly(ChunkClassOf<TChunktEXt>()));
        EXPECT_EQ(text->KeyName, c.key);
        EXPECT_EQ(text->Content, c.content);
        EXPECT_EQ(DataOf(WrittenFrame(*text)), c.written);
    }
}

// Whatever is wrong with the compressed part, the image must still load and the keyword must
// survive; only the text is left empty.
TEST(TextChunk, ReadsCompressedText) {
    struct Case {
        const char* name;
        Bytes data;
        std::string key;
        std::string content;
    };
    const Bytes abc = pngtest::Compress(Text("abc"));
    Bytes flipped = abc;
    // Byte 3 lies behind the two-byte zlib header, so the header stays valid and the damage is in
    // the deflate data.
    flipped[3] ^= 0xFF;
    Bytes badChecksum = abc;
    // The last byte belongs to the Adler-32, so the data inflates fully and only the final check
    // can reject it.
    badChecksum.back() ^= 1;
    // A zlib header asking for a preset dictionary, which PNG text never has.
    Bytes withDictionary = {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00};
    // Long enough to need more than one 256-byte step of output. Every seventh letter varies with
    // its position, for example 'h' at 7 and 'o' at 14, so a piece lost or repeated would show.
    std::string longText(5000, 'q');
    for (size_t i = 0; i < longText.size(); i += 7) {
        longText[i] = static_cast<char>('a' + i % 26);
    }
    const Case cases[] = {
        {"zlib text", Concat({Text("AB\0\0"), abc}), "AB", "abc"},
        {"empty keyword", Concat({Text("\0\0"), abc}), "", "abc"},
        {"text longer than 256 bytes", Concat({Text("k\0\0"), pngtest::Compress(Text(longText))}),
         "k", longText},
        {"unknown method 1", Concat({Text("AB\0\1"), abc}), "AB", ""},
        {"damaged zlib data", Concat({Text("AB\0\0"), flipped}), "AB", ""},
        {"cut zlib data", Concat({Text("AB\0\0"), Bytes(abc.begin(), abc.end() - 3)}), "AB", ""},
        {"wrong checksum", Concat({Text("AB\0\0"), badChecksum}), "AB", ""},
        {"preset dictionary", Concat({Text("AB\0\0"), withDictionary}), "AB", ""},
        {"no method byte", Text("ABC\0"), "ABC", ""},
        {"no zero byte", Text("ABCD"), "ABCD", ""},
        {"three bytes read as plain text", Text("A\0x"), "A", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        // Damaged text is no load error, so this holds for the broken cases too.
        ASSERT_EQ(LoadWith(image, Chunk("zTXt", c.data)), "");
        // The compressed chunk is found as a text chunk.
        auto* text = image.ChunkSequence.FirstOfClass<TChunktEXt>();
        ASSERT_NE(text, nullptr);
        // Tells the compressed class apart from its plain base, which the search above would also
        // accept.
        EXPECT_TRUE(text->IsExactly(ChunkClassOf<TChunkzTXt>()));
        EXPECT_EQ(text->KeyName, c.key);
        EXPECT_EQ(text->Content, c.content);
    }
}

TEST(TextChunk, CompressedTextWritesZlibDataAtTheImageLevel) {
    struct Case {
        int level;
        std::string content;
        std::string readBack;
    };
    // The level of the image runs from stored to strongest, and readBack differs from content only
    // for the empty text.
    const Case cases[] = {
        {7, "hello, hello, hello", "hello, hello, hello"},
        {0, "stored as it is", "stored as it is"},
        {9, std::string(3000, 'z'), std::string(3000, 'z')},
        {7, "", " "},  // empty text is written as one space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, {}), "");
        // The level is set on the image and not on the chunk, and it has to be in place before
        // WriteChunk compresses the text.
        image.DeflateLevel = static_cast<uint8_t>(c.level);
        auto* text = image.ChunkSequence.AddChunkOfClass<TChunkzTXt>();
        text->KeyName = "Comment";
        text->Content = c.content;
        bool result = false;
        Bytes frame = WrittenFrame(*text, &result);
        EXPECT_TRUE(result);
        // Writing changes the object as well: after an empty text has been written, Content itself
        // holds the space.
        EXPECT_EQ(text->Content, c.readBack);
        Bytes data = DataOf(frame);
        // Seven letters of keyword, its zero byte and the method byte come before the zlib data.
        // The check guards the iterator arithmetic below.
        ASSERT_GE(data.size(), 9u);
        EXPECT_EQ(AsString(Bytes(data.begin(), data.begin() + 9)), std::string("Comment\0\0", 9));
        Bytes zlibData(data.begin() + 9, data.end());
        EXPECT_EQ(AsString(ZlibInflate(zlibData)), c.readBack);
        // Bytes 0 and 1 are the zlib header. In byte 2 the lowest bit marks the final block and
        // the next two bits, masked by 0x06, give the block type.
        if (c.level == 0) {
            // Block type 00: the text stands uncompressed after the block header.
            EXPECT_EQ(zlibData[2] & 0x06, 0);
            EXPECT_NE(
                std::search(zlibData.begin(), zlibData.end(), c.content.begin(), c.content.end()),
                zlibData.end());
        }
        // libpng reads the chunk as we framed it.
        LibpngView view = ReadWithLibpng(PngAround(frame));
        ASSERT_TRUE(view.ok);
        ASSERT_EQ(view.texts.size(), 1u);
        EXPECT_EQ(view.texts[0].first, "Comment");
        EXPECT_EQ(view.texts[0].second, c.readBack);
        EXPECT_EQ(view.compression[0], PNG_TEXT_COMPRESSION_zTXt);
    }
}

TEST(TextChunk, WrittenTextReadsBackInOursAndLibpng) {
    // A line break and bytes above 0x7F show that neither side converts the text.
    const std::string content = "line one\nline two, with bytes \xE9\xFF of no character set";
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, {}), "");
    auto* plain = image.ChunkSequence.AddChunkOfClass<TChunktEXt>();
    plain->KeyName = "Title";
    plain->Content = content;
    // The pointer to the first chunk is used again after this, so adding a chunk must leave the
    // earlier ones where they are.
    auto* compressed = image.ChunkSequence.AddChunkOfClass<TChunkzTXt>();
    compressed->KeyName = "Description";
    compressed->Content = content + content;
    // Each chunk is framed into a stream of its own and the frames are joined, so both readers get
    // exactly these bytes in this order.
    Bytes frames = Concat({WrittenFrame(*plain), WrittenFrame(*compressed)});

    LibpngView view = ReadWithLibpng(PngAround(frames));
    ASSERT_TRUE(view.ok);
    ASSERT_EQ(view.texts.size(), 2u);
    // libpng lists texts in file order, so index 0 is the plain one.
    EXPECT_EQ(view.texts[0], (std::pair<std::string, std::string>{"Title", content}));
    EXPECT_EQ(view.compression[0], PNG_TEXT_COMPRESSION_NONE);
    EXPECT_EQ(view.texts[1],
              (std::pair<std::string, std::string>{"Description", content + content}));

    TPNGObject reread;
    ASSERT_EQ(LoadWith(reread, frames), "");
    EXPECT_EQ(pngtest::ChunkTypes(reread),
              (std::vector<std::string>{"IHDR", "tEXt", "zTXt", "IDAT", "IEND"}));
    // This search would accept a compressed chunk too; it finds the plain one because that stands
    // first in the file.
    auto* first = reread.ChunkSequence.FirstOfClass<TChunktEXt>();
    EXPECT_EQ(first->Content, content);
    auto* second = reread.ChunkSequence.FirstOfClass<TChunkzTXt>();
    EXPECT_EQ(second->KeyName, "Description");
    EXPECT_EQ(second->Content, content + content);
}

// Copying works across the two classes because the inflated text is what gets copied, not the
// bytes as stored in the file.
TEST(TextChunk, CopyCarriesKeywordAndTextBetweenBothKinds) {
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, Concat({Chunk("tEXt", Text("from\0plain")),
                                      Chunk("zTXt", Concat({Text("z\0\0"),
                                                            pngtest::Compress(Text("packed"))}))})),
              "");
    auto* plain = image.ChunkSequence.FirstOfClass<TChunktEXt>();
    auto* compressed = image.ChunkSequence.FirstOfClass<TChunkzTXt>();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(compressed, nullptr);

    // The copies are made on the stack, outside the chunk sequence of the image, so the chunks
    // that were loaded stay as they are.
    TChunktEXt plainCopy(&image);
    plainCopy.CopyFrom(*compressed);
    EXPECT_EQ(plainCopy.KeyName, "z");
    EXPECT_EQ(plainCopy.Content, "packed");
    TChunkzTXt compressedCopy(&image);
    compressedCopy.CopyFrom(*plain);
    EXPECT_EQ(compressedCopy.KeyName, "from");
    EXPECT_EQ(compressedCopy.Content, "plain");
    // A chunk of another class has no text to give.
    TChunk other(&image);
    // The copy leaves the keyword and text of the target alone, so the text taken from the plain
    // chunk must still be there.
    compressedCopy.CopyFrom(other);
    EXPECT_EQ(compressedCopy.Content, "plain");
}

TEST(TextChunk, ImageCopyKeepsTextKindsAndTime) {
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, Concat({Chunk("tIME", {0x07, 0xDB, 0x0C, 0x1F, 0x17, 0x3B, 0x3B}),
                                      Chunk("tEXt", Text("a\0plain")),
                                      Chunk("zTXt", Concat({Text("b\0\0"),
                                                            pngtest::Compress(Text("packed"))}))})),
              "");
    TPNGObject copy;
    copy.CopyImageFrom(image);
    // Compares the types in order, so a chunk that was lost, doubled or moved would show.
    EXPECT_EQ(pngtest::ChunkTypes(copy), pngtest::ChunkTypes(image));

    auto* time = copy.ChunkSequence.FirstOfClass<TChunktIME>();
    ASSERT_NE(time, nullptr);
    // The whole frames are compared, so all seven time bytes and the CRC have to agree.
    EXPECT_EQ(WrittenFrame(*time), WrittenFrame(*image.ChunkSequence.FirstOfClass<TChunktIME>()));
    auto* plain = copy.ChunkSequence.FirstOfClass<TChunktEXt>();
    ASSERT_NE(plain, nullptr);
    // A compressed chunk copied as plain text, or the reverse, would keep its text but fail the
    // check of its class.
    EXPECT_TRUE(plain->IsExactly(ChunkClassOf<TChunktEXt>()));
    EXPECT_EQ(plain->KeyName, "a");
    EXPECT_EQ(plain->Content, "plain");
    auto* compressed = copy.ChunkSequence.FirstOfClass<TChunkzTXt>();
    ASSERT_NE(compressed, nullptr);
    EXPECT_EQ(compressed->KeyName, "b");
    EXPECT_EQ(compressed->Content, "packed");
}

// The limit itself is still allowed and one byte more is not. A text over the limit is dropped
// whole and not cut to size, while its keyword stays.
TEST(TextChunk, CompressedTextStopsAtTheLimit) {
    struct Case {
        uint64_t size;
        bool kept;
    };
    const Case cases[] = {
        {kLargestInflatedText, true},
        {kLargestInflatedText + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, Chunk("zTXt", Concat({Text("k\0\0"), ZlibOfZeros(c.size)}))), "");
        auto* text = image.ChunkSequence.FirstOfClass<TChunkzTXt>();
        EXPECT_EQ(text->KeyName, "k");
        // Only the length is compared, which spares building a second text of that size.
        EXPECT_EQ(text->Content.size(), c.kept ? c.size : 0);
    }
}

TEST(TextChunk, CompressedTextBombCostsNoMoreThanTheLimit) {
    // About 4 MB of zlib data that would inflate to 4 GiB.
    Bytes chunk = Chunk("zTXt", Concat({Text("bomb\0\0"), ZlibOfZeros(uint64_t{4} << 30)}));
    // Created after the chunk, so that building the test data is not measured. The load below,
    // with the stream that LoadWith puts together, is.
    pngtest::LargestAllocationProbe probe;
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, chunk), "");
    auto* text = image.ChunkSequence.FirstOfClass<TChunkzTXt>();
    EXPECT_EQ(text->KeyName, "bomb");
    EXPECT_TRUE(text->Content.empty());
    // Bounds the largest single allocation and not the sum. A decoder that trusted the data and
    // grew its buffer towards 4 GiB would exceed it.
    EXPECT_LE(probe.Largest(), kLargestInflatedText);
}

}  // namespace
