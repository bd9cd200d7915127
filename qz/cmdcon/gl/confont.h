#pragma once
// The console's 10 x 10 font in code page 437 order: per glyph 10 rows from the top, bit 15
// the leftmost of the 10 columns, bits 5..0 clear.

#include <cstdint>

namespace qz {
extern const uint16_t consoleFont[256][10];
}
