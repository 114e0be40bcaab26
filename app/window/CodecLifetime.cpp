#include "app/window/CodecLifetime.h"

// The PNG codec registers its chunk classes and its graphic class here once it offers a
// start-up call; until then the pipeline needs nothing registered.
CodecLifetime::CodecLifetime() = default;

CodecLifetime::~CodecLifetime() = default;
