// The inputs of the command-line figures: 16 sprite sheets of 2048 x 2048 and a tree of 5,000
// small sprites of 16 x 16 to 256 x 256 in 50 folders, all 8-bit RGBA written by libpng as an
// ordinary application writes them (adaptive filters, level 6). The same run always writes
// the same files.
//   qx_bench_trees DIR        writes DIR/sheets and DIR/small
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LibpngCodec.h"
#include "SpriteImages.h"

namespace {

constexpr int kSheets = 16;
constexpr uint32_t kSheetSide = 2048;
constexpr int kSmallSprites = 5000;
constexpr int kSpritesPerFolder = 100;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// Sizes 16 to 256, spread over the tree rather than in runs.
uint32_t SmallSide(int i) {
    return 16 + static_cast<uint32_t>(i * 37) % 241;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const SpriteKind rgba8{6, 8, false};
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/sheets").c_str(), 0755);
    ::mkdir((dir + "/small").c_str(), 0755);
    const std::vector<uint8_t> sheet = EncodeSpriteWithLibpng(MakeSprite(kSheetSide, rgba8));
    for (int i = 0; i < kSheets; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/sheets/sheet%02d.png", i);
        if (!WriteFile(dir + name, sheet)) {
            std::perror(name);
            return 1;
        }
    }
    std::vector<std::vector<uint8_t>> bySide(257);
    for (int i = 0; i < kSmallSprites; ++i) {
        const uint32_t side = SmallSide(i);
        if (bySide[side].empty()) {
            bySide[side] = EncodeSpriteWithLibpng(MakeSprite(side, rgba8));
        }
        char folder[64], name[96];
        std::snprintf(folder, sizeof folder, "/small/set%02d", i / kSpritesPerFolder);
        std::snprintf(name, sizeof name, "%s/sprite%04d.png", folder, i);
        ::mkdir((dir + folder).c_str(), 0755);
        if (!WriteFile(dir + name, bySide[side])) {
            std::perror(name);
            return 1;
        }
    }
    std::printf("%d sheets of %u x %u and %d small sprites in %s\n", kSheets, kSheetSide,
                kSheetSide, kSmallSprites, dir.c_str());
    return 0;
}
