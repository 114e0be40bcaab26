// Adding ancillary chunks to an assembled image: where each lands and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIEND.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunkgAMA.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using Types = std::vector<std::string>;

// A 1 x 1 image with the given chunks between the header and the image data.
void Load(TPNGObject& image, uint8_t colorType, const Bytes& chunks) {
    // One filter byte, then a single pixel: one palette index for colour type 3, three RGB bytes
    // for type 2. Other colour types would need a different length.
    Bytes raw = colorType == 3 ? Bytes{0, 0} : Bytes{0, 0, 0, 0};
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(pngtest::LoadInto(image, pngtest::MakePngWith(pngtest::HeaderData(1, 1, 8, colorType),
                                                            chunks, raw)),
              "");
}

TEST(AddChunkOfClass, PlacesEachClassWherePngExpectsIt) {
    struct Case {
        const char* name;
        uint8_t colorType;
        Bytes chunks;
        TChunkClass added;
        Types result;
    };
    const Bytes palette = Chunk("PLTE", {1, 2, 3});
    const Bytes text = Chunk("tEXt", pngtest::Text("a\0b"));
    // The tEXt chunk serves as a marker. gAMA has to land before it, directly after IHDR, while
    // tRNS without a palette lands behind it, directly before IDAT. With a palette, tRNS follows
    // PLTE and so comes before the text. A chunk of the base class is listed with four zero bytes
    // as its type.
    const Case cases[] = {
        {"gAMA after the header",
         2,
         text,
         ChunkClassOf<TChunkgAMA>(),
         {"IHDR", "gAMA", "tEXt", "IDAT", "IEND"}},
        {"tRNS after the palette",
         3,
         pngtest::Concat({palette, text}),
         ChunkClassOf<TChunktRNS>(),
         {"IHDR", "PLTE", "tRNS", "tEXt", "IDAT", "IEND"}},
        {"tRNS before the image data",
         2,
         text,
         ChunkClassOf<TChunktRNS>(),
         {"IHDR", "tEXt", "tRNS", "IDAT", "IEND"}},
        {"other chunks before the end",
         2,
         text,
         ChunkClassOf<TChunk>(),
         {"IHDR", "tEXt", "IDAT", std::string(4, '\0'), "IEND"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        Load(image, c.colorType, c.chunks);
        TChunk* added = image.ChunkSequence.AddChunkOfClass(c.added);
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(added->IsExactly(c.added));
        EXPECT_EQ(added->OwnerImage, &image);
        EXPECT_EQ(pngtest::ChunkTypes(image), c.result);
    }
}

TEST(AddChunkOfClass, TRNSGoesAfterTheHeaderWhenNothingElseIsThere) {
    TPNGObject image;
    Load(image, 2, {});
    // Without PLTE and IDAT the header is the landmark.
    TChunk* data = image.ChunkSequence.FirstOfClass<TChunkIDAT>();
    // The list is IHDR, IDAT, IEND. Copying slot 2 over slot 1 and cutting the list to two entries
    // takes out IDAT and leaves IEND in the list once.
    image.ChunkSequence.StoreAt(1, image.ChunkSequence.ItemAt(2));
    image.ChunkSequence.Resize(2);
    // Overwriting the slot did not free the chunk, so it is deleted here, after the list has
    // stopped pointing to it.
    delete data;
    image.ChunkSequence.AddChunkOfClass<TChunktRNS>();
    EXPECT_EQ(pngtest::ChunkTypes(image), (Types{"IHDR", "tRNS", "IEND"}));
}

TEST(AddChunkOfClass, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        bool assembled;
        Bytes chunks;
        TChunkClass added;
        const char* message;
    };
    // The loaded images have colour type 2 and no PLTE, yet a palette is still refused with the
    // message for an existing critical chunk. gAMA and tRNS are refused only as a second one of
    // their kind. The last case has no header at all and gets a different message.
    const Case cases[] = {
        {"header", true, {}, ChunkClassOf<TChunkIHDR>(), kPngErrorCriticalChunkExists},
        {"image data", true, {}, ChunkClassOf<TChunkIDAT>(), kPngErrorCriticalChunkExists},
        {"palette", true, {}, ChunkClassOf<TChunkPLTE>(), kPngErrorCriticalChunkExists},
        {"end", true, {}, ChunkClassOf<TChunkIEND>(), kPngErrorCriticalChunkExists},
        {"second gAMA", true, Chunk("gAMA", {0, 0, 0, 1}), ChunkClassOf<TChunkgAMA>(),
         kPngErrorCriticalChunkExists},
        {"second tRNS", true, Chunk("tRNS", {0, 1, 0, 2, 0, 3}), ChunkClassOf<TChunktRNS>(),
         kPngErrorCriticalChunkExists},
        {"empty image", false, {}, ChunkClassOf<TChunkgAMA>(), kPngErrorInvalidImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        if (c.assembled) {
            Load(image, 2, c.chunks);
        }
        // Compared again after the refusal, to show that no chunk was added, removed or moved
        // before the exception. For the empty image, it must stay empty.
        Types before = pngtest::ChunkTypes(image);
        try {
            image.ChunkSequence.AddChunkOfClass(c.added);
            ADD_FAILURE() << "the chunk was added";
        } catch (const EPngError& e) {
            // The refusals share one exception class, so the message is what tells them apart.
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(pngtest::ChunkTypes(image), before);
    }
}

TEST(ChunkList, InsertingAtTheEndDoesNothing) {
    TPNGPointerList list(nullptr);
    // The list stores bare pointers and does not free them, so addresses of local variables will
    // do.
    int a = 1, b = 2, c = 3;
    list.Append(&a);
    list.Append(&b);
    // Position 2 equals the count. InsertAt ignores it without an error, so an item for the end
    // has to go through Append.
    list.InsertAt(2, &c);
    EXPECT_EQ(list.ItemCount(), 2u);
    // Inserting at the front shifts the others up: a, b becomes c, a, b. Index 3 is then just past
    // the end and reads as null.
    list.InsertAt(0, &c);
    EXPECT_EQ(list.ItemCount(), 3u);
    EXPECT_EQ(list.ItemAt(0), &c);
    EXPECT_EQ(list.ItemAt(2), &b);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    list.Resize(5);
    EXPECT_EQ(list.ItemAt(4), nullptr) << "new slots are empty";
}

}  // namespace
