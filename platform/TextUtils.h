// Text helpers. Text is UTF-8 bytes; letter case is folded for ASCII letters only (every key
// and extension the program compares is ASCII).
#pragma once

#include <cstdint>
#include <string>

// Replaces the first "%s" of format by value.
std::string FormatText(const std::string& format, const std::string& value);
std::string IntToStr(int64_t value);
// Upper-case hexadecimal of the 32-bit two's complement, at least digits digits.
std::string IntToHex(int32_t value, int digits);
std::string LowerCaseAscii(std::string text);
bool SameTextAscii(const std::string& a, const std::string& b);
// Value of one hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int HexDigitValue(char c);
// The system's message for an errno value. Safe on any thread: it never hands out a buffer
// another thread's call could overwrite.
std::string SystemErrorText(int error);
