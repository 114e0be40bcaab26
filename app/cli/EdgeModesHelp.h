// The command line's words about the edge modes, made from the table of modes
// (app/fix/EdgeModes.h), so that a new mode appears in --help and in usage errors by its row.
#pragma once

#include <cstddef>
#include <string>

// The keywords --edges takes, for a person: "ring, mip or best".
std::string EdgeModeKeywords();
// The --edges line of the option list: the keywords with the default marked, and the modes that
// ignore a fill colour.
std::string EdgesOptionHelp();
// The modes' help, then the text that follows (the --linear sentences), as one paragraph of the
// footer, wrapped as the footer is.
std::string EdgeModesParagraph(const std::string& following);
// The scales each mode keeps clean, the modes that serve the same ones together: "ring: full
// size; mip and best: full size and mip levels 1 to 4".
std::string ScalesTheModesServe();
// The text as lines of at most width columns, as many words on each as fit (a word longer than
// the width has a line of its own).
std::string WrappedHelp(const std::string& text, size_t width);
// The modes --linear goes with, for its usage error: "--edges best".
std::string ModesReadingLight();
