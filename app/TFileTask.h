// The queue of image files of one batch. Dropped paths are expanded into the files they name
// whose extension is one of the image formats' (".png", ".bmp"; see ImageFormats): folders are
// scanned, sub-folders on request. Dropped paths are taken in drop order; a folder's entries in
// byte order of their names (files, and sub-folders' contents, where their names fall). The
// files are kept in that order with duplicates, and handed out one at a time to the per-file
// callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/TStringList.h"

class TFileTask {
public:
    using TFileCallback = std::function<void(const std::string& path)>;

    TFileTask() = default;
    virtual ~TFileTask() = default;
    TFileTask(const TFileTask&) = delete;
    TFileTask& operator=(const TFileTask&) = delete;

    // Builds the queue from the dropped paths and rewinds it to the first file.
    void Start(const std::vector<std::string>& paths, bool includeSubFolders);
    // Empties the queue, then adds what every dropped path names, in drop order.
    void Collect(const std::vector<std::string>& paths, bool includeSubFolders);
    // Hands the next queued path to OnFile. The path counts as handed out even when OnFile
    // throws, so a file that fails is never offered again.
    void ProcessNext();
    bool IsDone() const;
    // Share of the queue handed out before the current file, rounded to single precision.
    float Progress() const;
    void Clear();

    TStringList Files;
    int32_t NextIndex = 0;
    TFileCallback OnFile;
    // A drop passes over sub-folders with a full stop in their name ("ui.v2"); the command
    // line enters them, and passes over only hidden ones (".git").
    bool EnterDottedFolders = false;

private:
    void AddPath(const std::string& path);
    void ScanFolder(const std::string& folder);
    void AddFile(const std::string& path);

    bool includeSubFolders_ = false;
};
