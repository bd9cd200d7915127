/*
 * Turns the text of a source into numbered lines, lines into words and words into numbers, and
 * reads and writes whole files. The line number set while splitting travels with the tokens, so a
 * bad word found much later is still reported at its place. Faults in the text throw SourceError,
 * while a failed write throws a plain runtime_error.
 */
#include "tools/score/textparse.h"

#include "tools/score/diag.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace score {

// Blank lines are kept so that numbers match the file. A final newline adds no extra line: "a\nb"
// and "a\nb\n" both give two, and an empty text gives none.
std::vector<SourceLine> splitLines(const std::string &text) {
  std::vector<SourceLine> out;
  size_t pos = 0;
  int number = 1;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back({number++, line});
    pos = nl + 1;
  }
  return out;
}

Tokens tokenize(const SourceLine &line, const std::string &file) {
  Tokens t;
  t.file = file;
  t.line = line.number;
  std::string word;
  for (char c : line.text) {
    // The comment starts even in the middle of a word: c4#x yields c4.
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) t.words.push_back(word);
      // The cast matters where char is signed, as bytes from 0x80 up would be negative and count
      // as control characters.
      word.clear();
    } else if (static_cast<unsigned char>(c) < 0x20) {
      throw SourceError(file, line.number, "control character in the text");
    } else {
      word += c;
    }
  }
  if (!word.empty()) t.words.push_back(word);
  return t;
}

double parseNumber(const std::string &word, const std::string &file, int line, const std::string &what) {
  if (word.empty()) throw SourceError(file, line, what + ": a number is missing");
  const char *b = word.c_str();
  char *e = nullptr;
  errno = 0;
  double v = std::strtod(b, &e);
  // Requires the whole word to be used, so 4x fails, as do inf, nan and values too large for a
  // double.
  if (e == b || *e != 0 || errno != 0 || !std::isfinite(v))
    throw SourceError(file, line, what + ": '" + word + "' is not a number");
  return v;
}

double parseNumberWord(const Tokens &t, size_t index) {
  // The message quotes the first word, so callers must not pass the tokens of a blank line.
  if (index >= t.words.size()) throw SourceError(t.file, t.line, "'" + t.words[0] + "' needs a value");
  return parseNumber(t.words[index], t.file, t.line, "'" + t.words[0] + "'");
}

int parseIntWord(const Tokens &t, size_t index) {
  if (index >= t.words.size()) throw SourceError(t.file, t.line, "'" + t.words[0] + "' needs a value");
  const std::string &w = t.words[index];
  const char *b = w.c_str();
  char *e = nullptr;
  errno = 0;
  // Base 0 accepts C notation: 0x10 is 16, but 010 is octal 8.
  long v = std::strtol(b, &e, 0);
  if (e == b || *e != 0 || errno != 0 || v < -1000000 || v > 1000000)
    throw SourceError(t.file, t.line, "'" + t.words[0] + "': '" + w + "' is not a whole number");
  return static_cast<int>(v);
}

std::string readTextFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path, 0, "cannot open the file");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeBinaryFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": cannot create the file");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path + ": write failed");
}

} // namespace score
