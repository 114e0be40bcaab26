// Files for the command-line tests: a folder of every kind of file a run meets, with the
// outcome each one should have, and whole-tree snapshots to tell what a run changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace clitest {

using testsupport::Bytes;

// Relative path -> content, for every regular file below a folder (hidden ones too).
using TreeSnapshot = std::map<std::string, Bytes>;
TreeSnapshot SnapshotTree(const std::string& root);

struct MixedFile {
    std::string name;  // relative path
    Bytes content;
    const char* outcome;  // the JSON outcome key with default settings, or null when a run
                          // does not meet the file at all (not collected)
    bool onlyRecursive = false;
};

// Every kind: PNG with alpha in several formats, an opaque one, one without alpha, an
// animated one, a damaged one; a 32-bit BMP with alpha and a 24-bit one; files a folder scan
// passes over (other extensions, hidden names and folders; dotted and nested folders, which -r
// enters).
std::vector<MixedFile> MixedFiles();
void WriteFiles(const std::string& root, const std::vector<MixedFile>& files);

// An 8-bit RGBA PNG of the given size (libpng level 1) with a ragged alpha edge, so the fix
// changes it; seed varies the picture.
Bytes SpritePng(uint32_t width, uint32_t height, uint32_t seed);

// A palette PNG (libpng level 1) whose tRNS chunk gives entries 0 and the last alpha 0 (the
// pixels outside a ragged disc take them), two entries inside translucent, the others opaque.
// With allEntriesUsed the palette has 256 entries and every one is used (width x height must
// be at least 1200); else it has 40, entry 12 unused.
Bytes PaletteSpritePng(uint32_t width, uint32_t height, uint32_t seed, bool allEntriesUsed);

// The result of fixing the file as the window does, with its settings, on a copy.
Bytes WindowResult(const Bytes& source, const std::string& extension, const std::string& alphaText,
                   const std::string& fillText, bool fillChecked, int level, bool levelKeep);

// Paths of the safe writer's temporary files anywhere below root.
std::vector<std::string> TemporaryFiles(const std::string& root);

}  // namespace clitest
