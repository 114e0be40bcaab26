/*
 * Keeps a process-wide set of paths under a mutex, and a shared lock for in-place rewrites.
 * Writers record a path on creation and erase it later; the exit sweep takes both locks and
 * unlinks what is still recorded.
 */
#include "durable/SafeWriteRegistry.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> paths;
    std::shared_mutex inPlace;
};

// Never destroyed: a worker may still reach it while the process ends.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::string PathOf(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

int CreateRecordedFile(int dirFd, const std::string& folder, const std::string& name, mode_t mode) {
    Registry& registry = TheRegistry();
    // Held across the open and the insert, so the exit sweep cannot run between them and miss the
    // new file.
    std::lock_guard lock(registry.mutex);
    const int fd = ::openat(dirFd, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
        registry.paths.insert(PathOf(folder, name));
    }
    return fd;
}

void ForgetRecordedFile(const std::string& folder, const std::string& name) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.paths.erase(PathOf(folder, name));
}

std::shared_lock<std::shared_mutex> GuardInPlaceRewrite() {
    return std::shared_lock(TheRegistry().inPlace);
}

void RemoveRecordedFilesForExit() {
    Registry& registry = TheRegistry();
    // Both are kept for good: the process ends before any writer could use them again.
    registry.inPlace.lock();
    // Must come second: a rewrite holding the shared lock takes this mutex to forget its backup,
    // so the reverse order could deadlock.
    registry.mutex.lock();
    for (const std::string& path : registry.paths) {
        ::unlink(path.c_str());
    }
    registry.paths.clear();
}
