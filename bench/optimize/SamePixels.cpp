// The size benchmark's check that an optimiser kept every pixel: each PNG file of the
// reference folder and the file of the same name in the candidate folder are decoded with
// libpng at full depth (every format widened to 16-bit red, green, blue and alpha, nothing
// cut), and must agree in every sample, the colours under alpha 0 included: a contestant that
// wrote a 16-bit source at 8 bits differs. Also sums the candidate files' bytes and, given the
// folder of the files as they were stored before the fix, lists the candidates larger than
// their stored file.
//   qx_same_pixels REFERENCE_DIR CANDIDATE_DIR [STORED_DIR]
// Exit status 1 when any file is missing, unreadable or differs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/LibpngReader.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SamePixels(const Bytes& a, const Bytes& b) {
    testsupport::WidePicture first;
    testsupport::WidePicture second;
    return testsupport::DecodeWithLibpngAt16(a, first) &&
           testsupport::DecodeWithLibpngAt16(b, second) && first.width == second.width &&
           first.height == second.height && first.words == second.words;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s REFERENCE_DIR CANDIDATE_DIR [STORED_DIR]\n", argv[0]);
        return 2;
    }
    const fs::path reference = argv[1];
    const fs::path candidate = argv[2];
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(reference)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    size_t differ = 0;
    uint64_t bytes = 0;
    std::vector<std::string> larger;
    for (const std::string& name : names) {
        const Bytes expected = ReadFile(reference / name);
        const Bytes actual = ReadFile(candidate / name);
        if (actual.empty() || !SamePixels(expected, actual)) {
            std::printf("differs: %s\n", name.c_str());
            ++differ;
            continue;
        }
        bytes += actual.size();
        if (argc == 4 && actual.size() > fs::file_size(fs::path(argv[3]) / name)) {
            larger.push_back(name);
        }
    }
    for (const std::string& name : larger) {
        std::printf("larger than stored: %s\n", name.c_str());
    }
    std::printf("%zu files, %zu differ, %llu bytes, %zu larger than stored\n", names.size(), differ,
                static_cast<unsigned long long>(bytes), larger.size());
    return differ == 0 ? 0 : 1;
}
