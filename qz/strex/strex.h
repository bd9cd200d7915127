#pragma once
// ASCII-only letter case: names in this system are bytes, and only 'A'..'Z' fold.

#include <string_view>

namespace qz {

constexpr char asciiToLower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Same length and equal byte by byte after folding 'A'..'Z'.
bool strEqualCI(std::string_view a, std::string_view b) noexcept;

// The text's last bytes equal the suffix with 'A'..'Z' folded on both sides; an empty suffix
// always matches.
bool strEndsWithCI(std::string_view text, std::string_view suffix) noexcept;

}  // namespace qz
