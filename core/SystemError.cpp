#include "core/SystemError.h"

#include <cstring>

#include "core/Exception.h"

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns either the buffer or a constant string of its own; strerror
    // may share one buffer between threads for unknown numbers.
    return ::strerror_r(error, buffer, sizeof buffer);
}

void ThrowFileError(const char* what, const std::string& path, int error) {
    throw EStreamError(std::string(what) + " \"" + path + "\". " + SystemErrorText(error), error);
}
