// The library's options as the engine's: the defaults are qx-alpha's without options, and what
// a caller sets is checked against the same ranges the command line checks.
#pragma once

#include <cstdint>
#include <string>

#include "app/fix/FixOptions.h"
#include "include/qxalpha.h"

// The caller's options read up to the size it declares (null for the defaults), checked. False
// with a message for a value out of range or a size too small to hold the first field.
bool ReadOptions(const qxa_options* given, qxa_options& options, std::string& message);
// The engine's options for a fix with the library's options: qx-alpha's reading and writing
// (libdeflate, palettes with transparency read as alpha), counting changes so that an
// unchanged file stays as it was.
FixOptions EngineOptions(const qxa_options& options);
// The bytes one call may take: the caller's limit, or the memory available now; and the name of
// that bound for a message, as qx-alpha words it.
uint64_t MemoryLimit(const qxa_options& options);
const char* MemoryLimitName(const qxa_options& options);
