// The one rule by which texts of the window and of the settings file become integers: optional
// leading spaces, at most one sign, then decimal digits or a "$", "x", "X", "0x" or "0X"
// prefix and hexadecimal digits, and nothing after. Anything else gives the default.
#pragma once

#include <cstdint>
#include <string>

int32_t IntFromText(const std::string& text, int32_t defaultValue);
