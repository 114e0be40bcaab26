// Each figure registers its benchmarks for the generated sprites and for the files the user
// named on the command line.
#pragma once

#include <string>
#include <vector>

void RegisterDecodeBenchmarks(const std::vector<std::string>& files);
void RegisterEncodeBenchmarks();
void RegisterFilterBenchmarks();
void RegisterPipelineBenchmarks(const std::vector<std::string>& files);
void RegisterPeakMemoryBenchmarks(const std::vector<std::string>& files);
// Folders of sprites, each measured as a whole set (--qx-set=FOLDER).
void RegisterBestFillBenchmarks(const std::vector<std::string>& sets);
