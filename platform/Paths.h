// Path parts. The delimiter is "/"; backslash and colon are ordinary name characters here.
#pragma once

#include <string>

// Everything up to and including the last "/" (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// Everything after the last "/".
std::string ExtractFileName(const std::string& path);
// From the last "." after the last "/", the full stop included; empty when there is none.
std::string ExtractFileExt(const std::string& path);
// A folder path followed by one "/" (not doubled when it already ends in one).
std::string IncludeTrailingPathDelimiter(const std::string& path);
