// The system's text for an error number, safe to call from several threads at once.
#pragma once

#include <string>

std::string SystemErrorText(int error);

// Throws EStreamError("<what> \"<path>\". <the system's text>") carrying the error number.
[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int error);
