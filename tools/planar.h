// The game's bit-plane picture banks: per picture a width-in-bytes byte, a height byte, four
// colour planes (index bits 8, 4, 2, 1 in this order) and, in masked banks, a mask plane.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/picsrc.h"

namespace datac {

std::vector<uint8_t> encodeBank(const Bank& bank);

// Reads a bank file back into pictures; used by the tests and the sheet of a built file.
// Throws std::runtime_error on a truncated picture.
Bank decodeBank(const std::vector<uint8_t>& data, bool masked);

// The 16-colour palette the game decodes the planes with (red, green, blue).
struct Rgb {
  uint8_t r, g, b;
};
const Rgb& paletteColour(int index);

}  // namespace datac
