// The game's data archive, built from the sources in data/ and linked into the program.
#pragma once

#include <cstddef>

// A ZIP image; the game mounts it as "data/base.pak". Never written.
extern const unsigned char builtinPakData[];
extern const std::size_t builtinPakSize;
