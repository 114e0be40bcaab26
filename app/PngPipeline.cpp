#include "app/PngPipeline.h"

#include "platform/TBitmap.h"

// PNG files are left untouched until the codec can write them.
void ProcessPNG(const std::string&, const FilterSettings&, int32_t, bool) {}

std::unique_ptr<TBitmap> LoadPNGFile(const std::string&, int32_t& level) {
    level = 7;
    return nullptr;
}

bool SavePNGFile(const std::string&, TBitmap&, int32_t) { return true; }
