// Small helpers shared by every test executable: temporary folders and whole-file I/O.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A colour with alpha as test expectations state it; alpha -1 where there is none to compare.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of an entry inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& data);
bool PathExists(const std::string& path);
// Names of the entries of a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);
// Folder of the project's test data (tests/data in the source tree).
std::string TestDataDir();

}  // namespace testsupport
