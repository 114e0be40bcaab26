// The names of the safe writer's temporary files: hidden (a leading "."), so a folder scan
// passes them over, and ending in random letters, so they never carry an image extension. A
// writer killed outright leaves one behind; the name tells which file it belonged to.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The original's name is cut to this many bytes inside a temporary name, so that the
// temporary name stays within the 255 bytes a file name may have.
constexpr size_t kMaxNameInTemp = 128;
constexpr size_t kTempSuffixLength = 6;

// The modes of a copy of a hard-linked file's original: written without a read bit, given it
// once the copy is complete on disk. Only a complete copy is ever put back.
constexpr mode_t kCopyInProgress = 0200;
constexpr mode_t kCopyComplete = 0600;

// ".<name>.qxtmp-<suffix>", the name cut as above.
std::string SafeWriteTempName(const std::string& forName, const std::string& suffix);
// True when the name has that form with a suffix of kTempSuffixLength letters and digits;
// forName receives the (possibly cut) original name.
bool ParseSafeWriteTempName(const std::string& name, std::string& forName);
