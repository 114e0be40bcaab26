// File names as they are printed for people. A name on Linux is any bytes but "/" and NUL, so
// printed as it is it could end a line, forge another, or send an escape sequence to the
// terminal. A name that needs it is printed the way git prints paths (core.quotePath off): in
// double quotes, with C escapes (\n, \t, \", \\, ...) and octal escapes (\033, \302\233) for
// control characters (C0, DEL, and C1 written in UTF-8) and for bytes that are not UTF-8.
// Other names, printable UTF-8 included, are printed as they are. Pure functions: any thread.
#pragma once

#include <string>
#include <string_view>

// The name as it is, or quoted and escaped when it holds a control character, a byte that is
// not UTF-8, a double quote or a backslash (so that a quoted name always reads one way).
std::string QuotedName(std::string_view name);

// Free text (a reason, a message) made safe for a terminal without quoting it: control
// characters and bytes that are not UTF-8 escaped as in QuotedName; quotes and backslashes are
// left as they are.
std::string EscapedText(std::string_view text);
