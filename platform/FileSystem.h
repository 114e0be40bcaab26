// File-system services: existence tests, the working directory, the executable's folder and
// folder enumeration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Attribute bits reported for folder entries.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;  // the name starts with "."
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
constexpr uint32_t faAnyFile = 0x3F;

// A regular file, after following links. FIFOs, sockets and devices are not files.
bool FileExists(const std::string& path);
// A folder, after following links.
bool DirectoryExists(const std::string& path);
// Creates the folder and every missing folder above it. Gives 0 when the folder exists
// afterwards, else the system's error number (ENOTDIR when a file stands in the way). The
// folders this call made, from the top down, are added to made when it is given; one made
// meanwhile by someone else is not.
int ForceDirectories(const std::string& path, std::vector<std::string>* made = nullptr);
// The working folder belongs to the whole process: change it only while no other thread is
// working with relative paths (the pipeline never changes it).
bool SetCurrentDir(const std::string& path);
std::string GetCurrentDir();
// Folder of the running executable, without a trailing "/".
std::string ExecutableFolder();
// A folder (after following links) that has its owner's write bit and that this process may
// write. Without the owner's bit a folder counts as read-only even for root, as files do.
bool FolderWritable(const std::string& path);
// Creates the folder and every missing folder above it, each new one with mode 0700 (private to
// the user); folders that exist keep their mode. True when the folder exists afterwards.
bool ForcePrivateDirectories(const std::string& path);

// One entry met by a folder enumeration.
struct TSearchRec {
    std::string Name;        // the entry's name as bytes, exactly as stored
    uint32_t Attr = 0;       // fa... bits; faDirectory after following a link
    bool IsSymLink = false;  // the entry itself is a symbolic link
    uint64_t Device = 0;     // identity of what the entry names (after following links)
    uint64_t Inode = 0;
};

// Enumerates every entry of a folder (including "." and ".."), in the order the file system
// gives them. Entries that vanish during the enumeration are passed over.
class TFolderEnumerator {
public:
    TFolderEnumerator();
    ~TFolderEnumerator();
    TFolderEnumerator(const TFolderEnumerator&) = delete;
    TFolderEnumerator& operator=(const TFolderEnumerator&) = delete;

    // Starts on the folder (path without pattern); false when it cannot be read.
    bool FindFirst(const std::string& folder, TSearchRec& rec);
    // The next entry; false at the end.
    bool FindNext(TSearchRec& rec);
    void FindClose();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Identity of a folder (device and inode), for loop detection; false when it cannot be had.
bool FolderIdentity(const std::string& path, uint64_t& device, uint64_t& inode);
