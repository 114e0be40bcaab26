// Whether bytes are well-formed UTF-8, for the reports that print or carry file names, which on
// Linux are bytes in no particular encoding. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length (1-4) of the well-formed UTF-8 sequence that starts at text[at], or 0 when none
// does there: a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short. at must be inside the text.
size_t Utf8SequenceAt(std::string_view text, size_t at);

bool IsValidUtf8(const std::string& text);
