#include "app/fix/ImageFormatOfFile.h"

#include "app/fix/SourceFile.h"

const ImageFormat* FindImageFormatOfFile(const std::string& path) {
    if (const ImageFormat* format = FindImageFormat(path)) {
        return format;
    }
    // Opened as the fix opens a source: a FIFO or device is refused before any read.
    SourceFile file;
    FileResult ignored;
    if (!file.Open(path, ignored)) {
        return nullptr;
    }
    return FindImageFormatBySignature(file.Head(), file.HeadSize());
}
