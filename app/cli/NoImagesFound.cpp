/*
 * Decides whether a run's collected files include an image, and words the message for when they do
 * not.
 */
#include "app/cli/NoImagesFound.h"

#include <algorithm>

#include "app/cli/NameQuoting.h"
#include "app/fix/ImageFormatOfFile.h"
#include "platform/FileSystem.h"

bool AnyImageFound(const std::vector<FileEntry>& files) {
    // Stops at the first image, so later files are not looked at.
    return std::any_of(files.begin(), files.end(), [](const FileEntry& file) {
        return FindImageFormatOfFile(file.Path) != nullptr;
    });
}

std::string NoImagesMessage(const std::vector<std::string>& paths, bool recursive) {
    std::string message = "no " + ImageFormatNames() + " files found in " +
                          (paths.size() == 1 ? QuotedName(paths.front()) : "the PATHs given");
    const bool folderSearched = std::any_of(
        paths.begin(), paths.end(), [](const std::string& p) { return DirectoryExists(p); });
    // The hint needs a PATH that is a folder now, as -r changes nothing for files.
    if (!recursive && folderSearched) {
        message += "; sub-folders are searched with -r";
    }
    return message;
}
