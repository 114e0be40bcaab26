// --files-from: the PATHs a build system or CI hands over as a list (git ls-files -z,
// find -print0, a Makefile's prerequisites), one entry per line or, with --null, ending in a
// NUL byte, which is the only byte a file name cannot hold. Entries are taken exactly as they
// are, with no quoting or trimming; empty entries are skipped. Called once, on the thread that
// reads the command line.
#pragma once

#include <string>
#include <vector>

// Reads the list from the file at path, or from standard input when path is "-". False with
// the system's reason in error when it cannot be read.
bool ReadPathList(const std::string& path, char separator, std::vector<std::string>& entries,
                  std::string& error);

// Splits a list's text into its entries.
std::vector<std::string> SplitPathList(const std::string& text, char separator);
