/*
 * Keeps one process-wide list of graphic formats and opens a file through the first entry whose
 * extension matches. Registration and lookup both strip a leading full stop, so ".png" and "png"
 * meet in the same form.
 */
#include "platform/TPicture.h"

#include <algorithm>

#include "core/Exception.h"
#include "platform/Paths.h"
#include "platform/TextUtils.h"

namespace {

// The list is built on first use, so a registration made during static initialisation finds it
// ready whatever the order of the source files.
std::vector<TPicture::FileFormat>& Registry() {
    static std::vector<TPicture::FileFormat> formats;
    return formats;
}

std::string BareExtension(const std::string& extension) {
    return !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
}

}  // namespace

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const std::string& className, Factory create) {
    Registry().push_back(FileFormat{BareExtension(extension), description, className, create});
}

void TPicture::UnregisterGraphicClass(const std::string& className) {
    auto& formats = Registry();
    formats.erase(std::remove_if(formats.begin(), formats.end(),
                                 [&](const FileFormat& f) { return f.ClassName == className; }),
                  formats.end());
}

// The earliest registration wins when an extension is listed twice. The result points into the
// list, so adding or withdrawing a format can invalidate it.
const TPicture::FileFormat* TPicture::FindFormat(const std::string& extension) {
    std::string bare = BareExtension(extension);
    for (const FileFormat& format : Registry()) {
        if (SameTextAscii(format.Extension, bare)) {
            return &format;
        }
    }
    return nullptr;
}

std::vector<TPicture::FileFormat> TPicture::Formats() {
    return Registry();
}

void TPicture::LoadFromFile(const std::string& path) {
    const FileFormat* format = FindFormat(ExtractFileExt(path));
    if (!format || !format->Create) {
        throw EInvalidGraphic("Unknown picture file extension (" + ExtractFileExt(path) + ")");
    }
    std::unique_ptr<TGraphic> graphic = format->Create();
    // Reading happens before the member is replaced: if it throws, the picture held so far stays.
    graphic->ReadFromFile(path);
    graphic_ = std::move(graphic);
}
