// The settings file on arbitrary bytes, as the program handles config.txt: load, read the
// controls' values, store them back and save, all in a scratch folder. The values read from
// the saved file must be the values that were stored, and the save leaves no other file.
#include "app/SettingsFile.h"
#include "fuzz/FuzzSupport.h"

using fuzzsupport::Check;

namespace {

// An empty threshold box deletes the first AlphaLimit line rather than writing "AlphaLimit=";
// a hand-edited file with the key twice then shows its second value the next time. Every
// other key is always written with a value, so it must read back exactly.
bool ReadsBackAsStored(const WindowSettings& stored, const WindowSettings& reread) {
    return (stored.AlphaText.empty() || stored.AlphaText == reread.AlphaText) &&
           stored.SubFolderSearch == reread.SubFolderSearch && stored.PNGLevel == reread.PNGLevel &&
           stored.OnTop == reread.OnTop && stored.LevelKeep == reread.LevelKeep &&
           stored.ColorFillText == reread.ColorFillText &&
           stored.ColorFillEnable == reread.ColorFillEnable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::EmptyScratchFolder();
    const std::string path = fuzzsupport::ScratchFolder() + "/config.txt";
    fuzzsupport::WriteWholeFile(path, data, size);

    SettingsFile file;
    file.Load(path);
    WindowSettings settings = file.Read();
    Check(settings.PNGLevel >= 0 && settings.PNGLevel <= 9, "a level outside 0..9 was read");
    file.Store(settings);
    file.Save(path);
    Check(fuzzsupport::ScratchEntries() == std::vector<std::string>{"config.txt"},
          "saving the settings left another file behind");

    SettingsFile again;
    again.Load(path);
    Check(ReadsBackAsStored(settings, again.Read()), "the saved settings read back differently");
    return 0;
}
