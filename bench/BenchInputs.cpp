/*
 * Builds benchmark inputs on demand and keeps them in one process-wide map, so asking again for an
 * input that was made returns the same object without encoding or reading it again. Generated
 * sprites are keyed by side and kind, named files by a "file:" prefix and their path. Nothing
 * locks the map, so requests must not overlap between threads. Saving the sprites fills the same
 * map, while the scratch folder has its own lazily created owner.
 */
#include "BenchInputs.h"

#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "LibpngCodec.h"

namespace {

std::map<std::string, std::unique_ptr<BenchInput>>& InputCache() {
    static std::map<std::string, std::unique_ptr<BenchInput>> cache;
    return cache;
}

class ScratchFolderOwner {
public:
    ScratchFolderOwner() {
        // mkdtemp replaces the X characters in place, so the pattern is a real folder name only
        // after success; on failure the path stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
        }
    }
    ~ScratchFolderOwner() {
        // The error_code overload reports a failed removal here instead of throwing from a
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolderOwner(const ScratchFolderOwner&) = delete;
    ScratchFolderOwner& operator=(const ScratchFolderOwner&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

const BenchInput& SpriteInput(uint32_t side, const SpriteKind& kind) {
    const std::string name = std::to_string(side) + "/" + NameOfKind(kind);
    auto& slot = InputCache()[name];
    if (!slot) {
        auto input = std::make_unique<BenchInput>();
        input->Name = name;
        input->Png = EncodeSpriteWithLibpng(MakeSprite(side, kind));
        // Widened before multiplying: a side of 65536 would wrap to 0 in 32 bits.
        input->Pixels = static_cast<uint64_t>(side) * side;
        slot = std::move(input);
    }
    return *slot;
}

const BenchInput* FileInput(const std::string& path) {
    // A failure below leaves this slot null, so the next call for the path tries again.
    auto& slot = InputCache()["file:" + path];
    if (!slot) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return nullptr;
        }
        auto input = std::make_unique<BenchInput>();
        input->Name = std::filesystem::path(path).filename().string();
        input->Png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        input->Generated = false;
        RgbaImage probe;
        if (!DecodeWithLibpng(input->Png.data(), input->Png.size(), PixelOrder::Rgba, probe)) {
            return nullptr;
        }
        input->Pixels = static_cast<uint64_t>(probe.Width) * probe.Height;
        slot = std::move(input);
    }
    return slot.get();
}

const std::vector<SpriteKind>& AllSpriteKinds() {
    static const std::vector<SpriteKind> kinds = {
        {6, 8, false}, {6, 16, false}, {6, 8, true}, {6, 16, true}, {4, 8, false}, {4, 16, false},
    };
    return kinds;
}

const std::string& ScratchFolder() {
    static ScratchFolderOwner owner;
    return owner.Path();
}

bool SaveSpriteInputs(const std::string& folder) {
    // Three sides by six kinds give 18 files, and every sprite stays cached afterwards.
    for (uint32_t side : {1024u, 2048u, 4096u}) {
        for (const SpriteKind& kind : AllSpriteKinds()) {
            const BenchInput& input = SpriteInput(side, kind);
            const std::string path =
                folder + "/" + std::to_string(side) + "_" + NameOfKind(kind) + ".png";
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(input.Png.data()),
                       static_cast<std::streamsize>(input.Png.size()));
            // A failed open also leaves the stream failed, so it ends up here; files already
            // written remain.
            if (!file) {
                return false;
            }
        }
    }
    return true;
}
