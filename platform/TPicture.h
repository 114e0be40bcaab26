// The registry of graphic file formats: which graphic class opens files of an extension.
// Formats are registered and withdrawn at program start and end, while no other thread uses the
// registry (a format found stays in place only as long as nobody withdraws it); in between, any
// number of threads may look formats up and open files at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/TGraphic.h"

class TPicture {
public:
    using Factory = std::unique_ptr<TGraphic> (*)();

    struct FileFormat {
        std::string Extension;  // without the full stop, compared without ASCII case
        std::string Description;
        std::string ClassName;
        Factory Create = nullptr;
    };

    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const std::string& className, Factory create);
    // Withdraws every format served by the class.
    static void UnregisterGraphicClass(const std::string& className);
    // The format for an extension (with or without its full stop); null when none.
    static const FileFormat* FindFormat(const std::string& extension);
    static std::vector<FileFormat> Formats();

    // Opens a file with the graphic class registered for its extension; throws
    // EInvalidGraphic for an unknown extension, or what the graphic throws.
    void LoadFromFile(const std::string& path);
    TGraphic* Graphic() const { return graphic_.get(); }

private:
    std::unique_ptr<TGraphic> graphic_;
};
