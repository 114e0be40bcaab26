// A run whose PATHs hold no image at all did nothing, whatever its summary says: a gate aimed
// at the wrong folder (or run without -r over a tree whose images sit in sub-folders) must not
// pass quietly. Pure functions on the files collected: the thread that drives the run.
#pragma once

#include <string>
#include <vector>

#include "app/cli/FileList.h"

// True when any of the files is a PNG or BMP file by its name, or, for a file named directly,
// by its first bytes.
bool AnyImageFound(const std::vector<FileEntry>& files);

// What to tell the user, with the hint to -r when a folder was searched without it.
std::string NoImagesMessage(const std::vector<std::string>& paths, bool recursive);
