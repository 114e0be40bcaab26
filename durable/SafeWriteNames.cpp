/*
 * Builds and parses temporary names by one shared pattern, so the second function gets back the
 * possibly cut name that the first was given.
 */
#include "durable/SafeWriteNames.h"

#include <algorithm>

namespace {

constexpr const char* kMarker = ".qxtmp-";
constexpr size_t kMarkerLength = 7;

bool IsSuffixCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string SafeWriteTempName(const std::string& forName, const std::string& suffix) {
    return "." + forName.substr(0, kMaxNameInTemp) + kMarker + suffix;
}

bool ParseSafeWriteTempName(const std::string& name, std::string& forName) {
    const size_t tail = kMarkerLength + kTempSuffixLength;
    // A leading ".", at least one byte of name, the marker and the suffix.
    if (name.size() < 2 + tail || name[0] != '.') {
        return false;
    }
    // Counted from the end, so a marker inside the original name does no harm:
    // ".a.jpg.qxtmp-Ab3dE9" has 19 bytes, the marker starts at 6, and forName becomes "a.jpg".
    const size_t marker = name.size() - tail;
    if (name.compare(marker, kMarkerLength, kMarker) != 0 ||
        !std::all_of(name.end() - kTempSuffixLength, name.end(), IsSuffixCharacter)) {
        return false;
    }
    forName = name.substr(1, marker - 1);
    return forName.size() <= kMaxNameInTemp;
}
