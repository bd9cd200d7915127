/*
 * Case-blind comparison of byte strings; the suffix test hands the text's tail to the equality
 * test.
 */
#include "qz/strex/strex.h"

namespace qz {

bool strEqualCI(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiToLower(a[i]) != asciiToLower(b[i])) return false;
  }
  return true;
}

bool strEndsWithCI(std::string_view text, std::string_view suffix) noexcept {
  // Guards the unsigned subtraction below, which would wrap for a shorter text.
  if (text.size() < suffix.size()) return false;
  return strEqualCI(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace qz
