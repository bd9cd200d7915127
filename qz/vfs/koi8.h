#pragma once
// Code-page folding for archive names: cp866 and cp1251 to KOI8-U, and KOI8-U lower case. Bytes
// with no KOI8-U counterpart become '?'.

#include <cstdint>
#include <string_view>

namespace qz {

extern const uint8_t koi8FromCp866[256];
extern const uint8_t koi8FromCp1251[256];
extern const uint8_t koi8LowerTable[256];

inline uint8_t koi8Lower(uint8_t c) noexcept { return koi8LowerTable[c]; }
inline uint8_t cp866ToKoi8(uint8_t c) noexcept { return koi8FromCp866[c]; }
inline uint8_t cp1251ToKoi8(uint8_t c) noexcept { return koi8FromCp1251[c]; }

// Same length and the same KOI8-U lower-case form at every index (no code-page conversion).
bool koi8StrEquCI(std::string_view a, std::string_view b) noexcept;

}  // namespace qz
