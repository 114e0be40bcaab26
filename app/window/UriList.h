// Local file paths from the bytes of a "text/uri-list" drop (RFC 2483, file URIs as RFC 8089
// spells them). The paths are decoded here, byte for byte, because a file name on Linux need
// not be valid UTF-8 and a round trip through a text type would change such a name.
#pragma once

#include <string>
#include <vector>

// The paths of the local "file:" URIs, in list order; comment lines, other schemes and files
// on other hosts are left out.
std::vector<std::string> LocalPathsFromUriList(const std::string& bytes);
// The path of one "file:" URI with its percent escapes decoded; false when the URI does not
// name a local file.
bool LocalPathFromFileUri(const std::string& uri, std::string& path);
