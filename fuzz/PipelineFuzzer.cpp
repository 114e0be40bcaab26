// The whole per-file pipeline on arbitrary bytes, as a batch meets them: the bytes (all but the
// last) are written to a scratch folder as x.png and then as x.bmp and handed to the dispatch;
// the last byte chooses the window's settings. Afterwards the folder holds only that file,
// and the file is either unchanged or a complete image that loads again.
#include <string>

#include "app/PipelineControls.h"
#include "core/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"

using fuzzsupport::Bytes;
using fuzzsupport::Check;

namespace {

// Bits 0-2 pick a threshold, bit 3 turns the fill on, the high nibble picks the level (0-9;
// 10-15 also tick "keep the level").
PipelineControls ControlsFromByte(uint8_t choice) {
    static const char* const kThresholds[] = {"0", "1", "2", "64", "127", "128", "254", "255"};
    PipelineControls controls;
    controls.AlphaText = kThresholds[choice & 0x07];
    controls.ColorFillChecked = (choice & 0x08) != 0;
    controls.ColorFillText = "$4080FF";
    const int nibble = choice >> 4;
    controls.TrackLevel = nibble % 10;
    controls.LevelKeep = nibble >= 10;
    return controls;
}

template <typename Image>
bool LoadsAs(const Bytes& bytes) {
    TMemoryStream in;
    in.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    Image image;
    try {
        image.ReadFromStream(in);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

template <typename Image>
void RunAs(const std::string& name, const Bytes& bytes, const PipelineControls& controls) {
    fuzzsupport::EmptyScratchFolder();
    const std::string path = fuzzsupport::ScratchFolder() + "/" + name;
    fuzzsupport::WriteWholeFile(path, bytes.data(), bytes.size());
    DispatchFile(path, controls);
    Check(fuzzsupport::ScratchEntries() == std::vector<std::string>{name},
          "the pipeline left another file in the folder");
    Bytes after = fuzzsupport::ReadWholeFile(path);
    if (after != bytes) {
        Check(LoadsAs<Image>(after), "the pipeline rewrote a file that does not load");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPngCodecRegistration codec;
    if (size == 0) {
        return 0;
    }
    const PipelineControls controls = ControlsFromByte(data[size - 1]);
    const Bytes bytes(data, data + size - 1);
    RunAs<TPNGObject>("x.png", bytes, controls);
    RunAs<TBitmap>("x.bmp", bytes, controls);
    return 0;
}
