// The yardstick of the command-line figures: the same fix built on libpng, as a command. It
// collects files as qx-alpha does, and for each one reads it, decodes it with libpng into a
// 32-bit image, runs the same FilterAlphaEdges, encodes it with libpng (filter Sub, the given
// zlib level) and replaces it with the same safe writer, on N threads. Every file is rewritten.
//   qx_libpng_fix [-l LEVEL] [-j N] PATH...
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LibpngCodec.h"
#include "app/TFileTask.h"

int main(int argc, char* argv[]) {
    int level = 4;
    unsigned jobs = 1;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            level = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    TFileTask task;
    task.Collect(paths, true);
    std::vector<std::string> files;
    for (int32_t i = 0; i < task.Files.Count(); ++i) {
        files.push_back(task.Files[i]);
    }
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs; ++w) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < files.size(); i = next++) {
                if (!LibpngPipeline(files[i], level)) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::fprintf(stderr, "%zu files, %zu not rewritten\n", files.size(), failed.load());
    return failed == 0 ? 0 : 1;
}
