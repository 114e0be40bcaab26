// The ancillary chunks of a source through qx-alpha: every chunk kind, in every place it may
// stand, through every -O and edge mode, read back with libpng; --strip safe and all, --zlib,
// and the report of what a file lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/ChunkedPngs.h"
#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// What the run is expected to remove. All also describes --zlib, which writes the image alone
// without --strip being given.
enum class Strip { None, Safe, All };

// The chunk types --strip safe is expected to keep: those on colour space, light levels and
// physical size. Background and significant bits are not among them, so safe drops both.
bool ShowsImage(const std::string& type) {
    static const char* const kTypes[] = {"iCCP", "sRGB", "gAMA", "cHRM",
                                         "cICP", "mDCV", "cLLI", "pHYs"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// A palette file counts as colour, because its type value 3 includes the colour bit 2; the two
// grey types do not.
bool IsColour(int colorType) {
    return (colorType & PNG_COLOR_MASK_COLOR) != 0;
}

// A 16-bit value is reduced to its high byte, so 0x1234 becomes 0x12. Values from sources of other
// depths pass through unchanged.
uint32_t At8(const ChunkedSource& source, uint32_t value) {
    return source.bitDepth == 16 ? value >> 8 : value;
}

// Palette entries are 8 bits a channel, so the background is reduced to 8 bits before the search.
bool PaletteHolds(const ReadBack& back, const ChunkedSource& source) {
    for (const auto& entry : back.palette) {
        if (entry[0] == At8(source, source.background[0]) &&
            entry[1] == At8(source, source.background[1]) &&
            entry[2] == At8(source, source.background[2])) {
            return true;
        }
    }
    return false;
}

// Predicts whether a chunk survives. The colour type is taken from the file written, not from the
// source, because the fix may store the picture as another kind, and that decides whether a
// profile or a background still fits.
bool StaysIn(const HandChunk& chunk, const ChunkedSource& source, const ReadBack& back,
             Strip strip) {
    // The strip mode comes before the fate, so a chunk that would otherwise be kept still goes.
    if (strip == Strip::All || (strip == Strip::Safe && !ShowsImage(chunk.type))) {
        return false;
    }
    switch (chunk.fate) {
        case ChunkFate::Kept:
        case ChunkFate::SigBits:
            return true;
        case ChunkFate::Dropped:
            return false;
        case ChunkFate::RgbProfile:
            return IsColour(back.colorType);
        case ChunkFate::GreyProfile:
            return !IsColour(back.colorType);
        case ChunkFate::Background:
            // In a palette file the background is stored as an index, so it can stay only if its
            // colour is one of the entries. Other colour types store the colour itself.
            return back.colorType != PNG_COLOR_TYPE_PALETTE || PaletteHolds(back, source);
    }
    return false;
}

// Gives the group a surviving chunk must stand in. A background belongs after the palette whatever
// its place in the source, and where the output is not a palette file, the group after the palette
// folds into the one before it.
Group ExpectedGroup(const HandChunk& chunk, const ReadBack& back) {
    const bool palette = !back.palette.empty() && back.colorType == PNG_COLOR_TYPE_PALETTE;
    Group group = chunk.fate == ChunkFate::Background ? Group::AfterPalette : chunk.place;
    if (group == Group::AfterPalette && !palette) {
        group = Group::BeforePalette;
    }
    return group;
}

void CheckBackground(const ChunkedSource& source, const ReadBack& back) {
    ASSERT_TRUE(back.hasBackground);
    const png_color_16& bg = back.background;
    if (back.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Guards the palette lookups below against an index past the end.
        ASSERT_LT(bg.index, back.palette.size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(back.palette[bg.index][i], At8(source, source.background[i])) << i;
        }
        return;
    }
    const auto atDepth = [&](int i) {
        const uint32_t value = source.background[i];
        // Going from 8 to 16 bits multiplies by 257, which repeats the byte: 0x12 becomes 0x1212
        // and 255 becomes 65535. Going down keeps the high byte, and equal depths leave the value
        // alone.
        return back.bitDepth == 16 ? (source.bitDepth == 16 ? value : value * 257)
                                   : At8(source, value);
    };
    if (IsColour(back.colorType)) {
        EXPECT_EQ(bg.red, atDepth(0));
        EXPECT_EQ(bg.green, atDepth(1));
        EXPECT_EQ(bg.blue, atDepth(2));
    } else {
        // A grey file has one background value, compared with the first of the source's three.
        EXPECT_EQ(bg.gray, atDepth(0));
    }
}

void CheckSigBits(const ChunkedSource& source, const ReadBack& back) {
    ASSERT_TRUE(back.hasSigBits);
    // For a palette file the significant bits describe the 8-bit palette entries, not the depth of
    // the indexes, so a 4-bit palette file still has a limit of 8.
    const int top = back.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : back.bitDepth;
    // No count may exceed the sample depth: 12 significant bits from a 16-bit source become 8 in
    // an 8-bit file.
    const auto within = [top](int bits) { return std::min(bits, top); };
    const uint8_t* s = source.sigBits;
    if (IsColour(back.colorType)) {
        EXPECT_EQ(back.sigBits.red, within(s[0]));
        EXPECT_EQ(back.sigBits.green, within(s[1]));
        EXPECT_EQ(back.sigBits.blue, within(s[2]));
    } else {
        // One grey channel has to cover all three source channels, so it takes the largest count:
        // 5, 6, 5 gives 6.
        EXPECT_EQ(back.sigBits.gray, within(std::max({s[0], s[1], s[2]})));
    }
    if ((back.colorType & PNG_COLOR_MASK_ALPHA) != 0) {
        // A zero means the source gave no count for alpha. If the output has an alpha channel, 8
        // is expected in its place.
        EXPECT_EQ(back.sigBits.alpha, within(s[3] != 0 ? s[3] : 8));
    }
}

// A missing field means nothing was dropped, so callers can compare it with an empty list.
std::vector<std::string> DroppedIn(const nlohmann::json& entry) {
    if (!entry.contains("chunks_dropped")) {
        return {};
    }
    return entry["chunks_dropped"].get<std::vector<std::string>>();
}

// Every chunk that stays true is in the new file in its group, byte for byte unless it is one
// that speaks of the layout, in the source's order; nothing else is; the report names the rest.
void CheckCarried(const ChunkedSource& source, const Bytes& output, const nlohmann::json& entry,
                  Strip strip) {
    // The output is read back first, since its colour type and palette decide what StaysIn and
    // ExpectedGroup expect of each chunk.
    ReadBack back;
    std::string error;
    ASSERT_TRUE(ReadBackWithLibpng(output, back, error)) << error;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(back.warnings.empty()) << back.warnings.front();
    std::vector<std::string> dropped;
    size_t found = 0;
    std::map<Group, size_t> lastInGroup;
    // The source file holds its chunks by group, and in the list's order inside each.
    std::vector<HandChunk> inFileOrder = source.chunks;
    // The sort must be stable: it orders by group, while chunks of the same group keep the list's
    // order, which is the order tested below.
    std::stable_sort(inFileOrder.begin(), inFileOrder.end(),
                     [](const HandChunk& a, const HandChunk& b) { return a.place < b.place; });
    for (const HandChunk& chunk : inFileOrder) {
        SCOPED_TRACE(chunk.type);
        const auto at = std::find_if(back.chunks.begin(), back.chunks.end(),
                                     [&](const ReadChunk& c) { return c.type == chunk.type; });
        if (!StaysIn(chunk, source, back, strip)) {
            EXPECT_EQ(at, back.chunks.end());
            // A type is noted once even if several of its chunks were dropped, as the report is
            // expected to name it once.
            if (std::find(dropped.begin(), dropped.end(), chunk.type) == dropped.end()) {
                dropped.push_back(chunk.type);
            }
            continue;
        }
        ASSERT_NE(at, back.chunks.end());
        ++found;
        EXPECT_EQ(at->place, ExpectedGroup(chunk, back));
        const auto position = static_cast<size_t>(at - back.chunks.begin());
        // Positions are counted from 1, so the map's default of 0 means nothing has been seen in
        // this group yet. After a chunk at position 3, one at position 2 fails. Equality passes
        // because two entries of the same type both find the first chunk of that type.
        EXPECT_GE(position + 1, lastInGroup[at->place]) << "out of the source's order";
        lastInGroup[at->place] = position + 1;
        if (chunk.fate == ChunkFate::Background) {
            CheckBackground(source, back);
        } else if (chunk.fate == ChunkFate::SigBits) {
            CheckSigBits(source, back);
        } else {
            EXPECT_EQ(at->data, chunk.data);
        }
    }
    // Each expected chunk was found above, so equal counts mean the output holds nothing extra.
    EXPECT_EQ(back.chunks.size(), found);
    std::vector<std::string> reported = DroppedIn(entry);
    // Both lists are sorted because just the set of names matters here, not the order in which the
    // report gives them.
    std::sort(reported.begin(), reported.end());
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(reported, dropped);
}

// Keys are the part of the path after the last slash, so tests can look entries up by source name.
// Without a slash, npos + 1 wraps to 0 and the whole path is the key. Names must differ within a
// run, or a later entry replaces an earlier one.
std::map<std::string, nlohmann::json> EntriesByName(const CliRun& run) {
    std::map<std::string, nlohmann::json> entries;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const nlohmann::json& entry : report["files"]) {
        const std::string path = entry["path"];
        entries[path.substr(path.find_last_of('/') + 1)] = entry;
    }
    return entries;
}

// The four sources written afresh into a folder, run with the arguments, and each result checked.
void RunAndCheck(const std::vector<std::string>& args, Strip strip) {
    // The run fixes files in place, so every call needs its own folder with unfixed sources; a
    // second run over the same files would not report them as "fixed".
    const std::vector<ChunkedSource> sources = ChunkedSources();
    TempDir dir;
    for (const ChunkedSource& source : sources) {
        WriteFileBytes(dir / source.name, source.file);
    }
    std::vector<std::string> command = {"--json"};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back(dir.Path());
    const CliRun run = RunCli(command);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, nlohmann::json> entries = EntriesByName(run);
    for (const ChunkedSource& source : sources) {
        SCOPED_TRACE(source.name);
        // Checked before at(), which would throw and end the test without saying which source was
        // missing.
        ASSERT_EQ(entries.count(source.name), 1u);
        const nlohmann::json& entry = entries.at(source.name);
        ASSERT_EQ(entry["outcome"], "fixed");
        CheckCarried(source, ReadFileBytes(dir / source.name), entry, strip);
    }
}

TEST(CliChunks, EveryEffortAndEdgeModeCarriesWhatStaysTrue) {
    // Three edge modes by five efforts make 15 runs. The expectations are worked out from each
    // output, so no table per mode is needed.
    for (const char* edges : {"ring", "mip", "best"}) {
        for (int effort = 0; effort <= 4; ++effort) {
            SCOPED_TRACE(std::string(edges) + " -O " + std::to_string(effort));
            RunAndCheck({"--edges", edges, "-O", std::to_string(effort)}, Strip::None);
        }
    }
}

TEST(CliChunks, StripSafeKeepsTheColourSpaceAndPhysicalSize) {
    // One run with effort 0 and one above it, to see that stripping does not depend on the effort.
    for (const char* effort : {"0", "2"}) {
        SCOPED_TRACE(effort);
        RunAndCheck({"--strip", "safe", "-O", effort}, Strip::Safe);
    }
}

TEST(CliChunks, StripAllKeepsNone) {
    for (const char* effort : {"0", "2"}) {
        SCOPED_TRACE(effort);
        RunAndCheck({"--strip", "all", "-O", effort}, Strip::All);
    }
}

TEST(CliChunks, StripTakesOnlyItsTwoWords) {
    TempDir dir;
    const CliRun run = RunCli({"--strip", "none", dir.Path()});
    // "none" is refused as a usage error; keeping the chunks is what happens when the option is
    // left out.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--strip wants safe or all"), std::string::npos) << run.err;
}

// --zlib writes the window's file, image alone, and the report says what that cost.
TEST(CliChunks, ZlibWritesTheWindowsBytesAndNamesWhatWasLost) {
    for (const ChunkedSource& source : ChunkedSources()) {
        if (source.colorType == PNG_COLOR_TYPE_PALETTE) {
            continue;  // the window leaves palette files alone
        }
        SCOPED_TRACE(source.name);
        TempDir dir;
        const std::string path = dir / source.name;
        WriteFileBytes(path, source.file);
        const CliRun run = RunCli({"--json", "--zlib", path});
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes written = ReadFileBytes(path);
        // Compared byte for byte, so a difference in compression fails even where the pixels
        // agree.
        EXPECT_EQ(written, WindowResult(source.file, ".png", "", "", false, 4, false));
        EXPECT_EQ(testsupport::ChunkTypes(written),
                  (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        // No --strip was given, yet the expectation is the same as for stripping all: no chunk
        // survives and the report must name each type lost.
        CheckCarried(source, written, EntriesByName(run).at(source.name), Strip::All);
    }
}

// The text report names the lost chunks under -v.
TEST(CliChunks, VerboseLineNamesTheDroppedChunks) {
    // The text expected below depends on this first source holding both chunks, in that order. The
    // closing bracket in it means that no other chunk may be named as dropped.
    const ChunkedSource source = ChunkedSources().front();
    TempDir dir;
    const std::string path = dir / source.name;
    WriteFileBytes(path, source.file);
    const CliRun run = RunCli({"-v", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("(chunks dropped: prVT, enDS)"), std::string::npos) << run.err;
}

// An interlaced 16-bit picture with no fully transparent pixel and low bytes unlike the high.
Bytes InterlacedSixteenBit(int colorType) {
    testsupport::SourcePng s;
    s.width = 11;
    s.height = 9;
    s.bitDepth = 16;
    s.colorType = colorType;
    s.interlace = PNG_INTERLACE_ADAM7;
    for (uint32_t i = 0; i < s.width * s.height * static_cast<uint32_t>(s.Channels()); ++i) {
        // The samples run from 256 to 65534, so the high byte is at least 1 and an alpha sample
        // cannot be zero, not even when cut to 8 bits. Sample 1 is 2733, or 0x0AAD, whose bytes
        // differ, so a path that went through 8 bits would show in the rows compared later. At
        // most 396 samples are made, so the product stays far below the 32-bit limit.
        s.samples.push_back(static_cast<uint16_t>(256 + i * 2477u % 65279u));
    }
    return testsupport::EncodeWithLibpng(s);
}

// A picture the fix leaves alone is written again from its own scanlines: the same colour
// type, depth, palette, transparency and samples at full depth, every chunk but the unknown
// ones not safe to copy byte for byte in its place, and never interlaced.
TEST(CliChunks, RecompressKeepsKindDepthSamplesAndChunks) {
    const std::vector<ChunkedSource> sources = ChunkedSources(true);
    const std::map<std::string, Bytes> interlaced = {
        {"interlaced-rgba16.png", InterlacedSixteenBit(PNG_COLOR_TYPE_RGB_ALPHA)},
        {"interlaced-grey-alpha16.png", InterlacedSixteenBit(PNG_COLOR_TYPE_GRAY_ALPHA)}};
    for (int effort = 0; effort <= 4; ++effort) {
        SCOPED_TRACE("-O " + std::to_string(effort));
        TempDir dir;
        // Starts from the interlaced pictures and adds the sources with chunks, so both kinds go
        // through the same run and the same checks. The map also keeps the original bytes for
        // comparison once the files are rewritten.
        std::map<std::string, Bytes> before = interlaced;
        for (const ChunkedSource& source : sources) {
            before[source.name] = source.file;
        }
        for (const auto& [name, file] : before) {
            WriteFileBytes(dir / name, file);
        }
        const CliRun run =
            RunCli({"--json", "--recompress", "-O", std::to_string(effort), dir.Path()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::map<std::string, nlohmann::json> entries = EntriesByName(run);
        for (const auto& [name, file] : before) {
            SCOPED_TRACE(name);
            const nlohmann::json& entry = entries.at(name);
            // Any other outcome means the fix changed the picture or left the file unwritten, and
            // the comparisons below would then not be testing a recompression.
            ASSERT_EQ(entry["outcome"], "recompressed");
            const Bytes after = ReadFileBytes(dir / name);
            ReadBack was;
            ReadBack now;
            std::string error;
            ASSERT_TRUE(ReadBackWithLibpng(file, was, error)) << error;
            ASSERT_TRUE(ReadBackWithLibpng(after, now, error)) << error;
            EXPECT_TRUE(now.warnings.empty()) << now.warnings.front();
            EXPECT_EQ(now.colorType, was.colorType);
            EXPECT_EQ(now.bitDepth, was.bitDepth);
            EXPECT_EQ(now.palette, was.palette);
            EXPECT_EQ(now.paletteAlpha, was.paletteAlpha);
            EXPECT_EQ(now.rows, was.rows);
            // The interlace byte of the header: 8 bytes of signature, 8 of chunk length and type,
            // then 12 for width, height, depth, colour type, compression and filter. That makes
            // offset 28, where 0 means not interlaced.
            EXPECT_EQ(after[8 + 8 + 12], 0) << "interlaced";
            std::vector<std::string> dropped;
            std::vector<ReadChunk> kept;
            for (const ReadChunk& chunk : was.chunks) {
                // These two are the types expected to be lost; every other chunk in the source
                // goes on the kept list in file order.
                const bool unsafe = chunk.type == "prVT" || chunk.type == "enDS";
                (unsafe ? dropped.push_back(chunk.type) : kept.push_back(chunk));
            }
            // Fatal on a mismatch, as the loop indexes both lists together. Comparing by position
            // also proves that the order was kept.
            ASSERT_EQ(now.chunks.size(), kept.size());
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(now.chunks[i].type, kept[i].type);
                EXPECT_EQ(now.chunks[i].data, kept[i].data) << kept[i].type;
                // The place must match exactly, without the folding in ExpectedGroup, because the
                // colour type and palette do not change here.
                EXPECT_EQ(now.chunks[i].place, kept[i].place) << kept[i].type;
            }
            // Not sorted, unlike in CheckCarried: the report must name the dropped chunks in the
            // order they stood in the file.
            EXPECT_EQ(DroppedIn(entry), dropped);
        }
    }
}

}  // namespace
}  // namespace clitest
