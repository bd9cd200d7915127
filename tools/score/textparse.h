// Line splitting and word parsing shared by the score and recipe readers.
#pragma once

#include <string>
#include <vector>

namespace score {

struct SourceLine {
  int number = 0; // 1-based
  std::string text;
};

struct Tokens {
  std::string file;
  int line = 0;
  std::vector<std::string> words;
};

std::vector<SourceLine> splitLines(const std::string &text);

// Splits a line into blank-separated words; '#' starts a comment.
Tokens tokenize(const SourceLine &line, const std::string &file);

// Whole-word numbers; a word that is not one throws SourceError at the tokens' line.
int parseIntWord(const Tokens &t, size_t index);
double parseNumberWord(const Tokens &t, size_t index);
double parseNumber(const std::string &word, const std::string &file, int line, const std::string &what);

} // namespace score
