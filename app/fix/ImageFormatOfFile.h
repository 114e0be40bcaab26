// A file's format when its name may not say it: a file named by hand or listed ("hero", a
// download's "image"), as opposed to one a folder search found by its extension. Any thread
// may call it.
#pragma once

#include <string>

#include "app/fix/ImageFormats.h"

// The format the path's extension names; for a path whose extension names none, the format
// its first bytes are the signature of. Null when neither says, and for anything but a
// regular file, which is not opened for reading.
const ImageFormat* FindImageFormatOfFile(const std::string& path);
