/*
 * Turns the bytes of a file or of standard input into path strings. ReadPathList picks the
 * descriptor, ReadAll gathers the whole text in memory, and only then does SplitPathList cut it,
 * so an entry that straddles two reads stays whole.
 */
#include "app/cli/PathList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/SystemError.h"
#include "core/UniqueFd.h"

namespace {

// Reads to the end: a pipe delivers a list in pieces.
bool ReadAll(int fd, std::string& text, int& error) {
    char buffer[64 << 10];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

std::vector<std::string> SplitPathList(const std::string& text, char separator) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();  // a last entry without its separator still counts
        }
        if (end > start) {
            entries.push_back(text.substr(start, end - start));
        }
        // With '\n' as separator, "a\n\nb" gives "a", then end equals start at 2 and nothing is
        // added, then "b"; start ends at 5, past the size of 4, which stops the loop.
        start = end + 1;
    }
    return entries;
}

bool ReadPathList(const std::string& path, char separator, std::vector<std::string>& entries,
                  std::string& error) {
    // Stays empty for "-", so standard input is not closed on return.
    UniqueFd owned;
    int fd = STDIN_FILENO;
    if (path != "-") {
        owned.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!owned) {
            error = SystemErrorText(errno);
            return false;
        }
        fd = owned.Get();
    }
    std::string text;
    if (int code = 0; !ReadAll(fd, text, code)) {
        error = SystemErrorText(code);
        return false;
    }
    // Replaces whatever entries held; on either failure above it is left untouched.
    entries = SplitPathList(text, separator);
    return true;
}
