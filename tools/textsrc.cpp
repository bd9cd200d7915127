/*
 * Compiles line-based text sources into the game's binary data: stage maps, spawn lists, the title
 * picture and placeholder audio; recolourSource goes the other way and writes pictures out as
 * source text. A compiler splits the text into lines, works through them once, and stops at the
 * first fault with failAt, giving the index plus one as the line number. Things that are required
 * but were not given are found after the last line and mostly reported there. Lines and words are
 * views into the caller's text, so that text must stay alive while they are used.
 */
#include "tools/textsrc.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/image.h"
#include "tools/zip.h"

namespace datac {

// Returns views without the line ending, a '\r' or trailing blanks. Blank lines are kept, so index
// + 1 is the line number, and leading blanks are kept as well. A newline at the very end adds no
// extra line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    // The last line may lack a newline; it then runs to the end of the text.
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view l = text.substr(pos, nl - pos);
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
    lines.push_back(l);
    pos = nl + 1;
  }
  return lines;
}

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Trailing blanks leave i and j both at the end, and this test keeps an empty word out.
    // Callers rely on it when they read w[0][0] without a check.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Cuts at the first '#' and trims the blanks left before it, so a line with nothing but a comment
// becomes empty.
std::string_view stripComment(std::string_view line) {
  const size_t h = line.find('#');
  if (h != std::string_view::npos) line = line.substr(0, h);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Reads a decimal number with an optional minus sign and requires lo <= value <= hi. what names
// the value in the messages.
long parseNumber(const std::string& file, int line, std::string_view word, long lo, long hi, const char* what) {
  long v = 0;
  bool neg = false;
  size_t i = 0;
  if (!word.empty() && word[0] == '-') {
    neg = true;
    i = 1;
  }
  // Catches both an empty word and a lone '-'.
  if (i == word.size()) failAt(file, line, std::string("expected a number for ") + what);
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') {
      failAt(file, line, std::string("expected a number for ") + what + ", found \"" + std::string(word) + "\"");
    }
    v = v * 10 + (word[i] - '0');
    // Stops before long digit strings can overflow: v is at most 1000000009 here, which fits a
    // 32-bit long. The value left is then out of range for the check below, so lo and hi must stay
    // within 100000000 either side of zero.
    if (v > 100000000) break;
  }
  if (neg) v = -v;
  if (v < lo || v > hi) {
    failAt(file, line, std::string(what) + " " + std::string(word) + " out of range (" + std::to_string(lo) +
                           " to " + std::to_string(hi) + ")");
  }
  return v;
}

namespace {

// A "= <number> <description>" header line; returns the number.
int headerNumber(const std::string& file, int line, std::string_view l, int lo, int hi, const char* what) {
  // The first character is dropped as the '=', so l must start with it. "=3 x" and "= 3 x" read
  // the same.
  std::vector<std::string_view> w = splitWords(l.substr(1));
  if (w.empty()) failAt(file, line, std::string(what) + " number missing after '='");
  const int n = static_cast<int>(parseNumber(file, line, w[0], lo, hi, what));
  // The description is required, although the callers here get only the number.
  if (w.size() < 2) failAt(file, line, std::string(what) + " " + std::to_string(n) + " needs a description");
  return n;
}

}  // namespace

// Handles key lines and stage headers in one pass, and a header takes the 136 lines after it as
// its map. Stages may come in any order, since a tile's place in the output follows from the stage
// number. A key line has to stand before the first map that uses its character.
std::vector<uint8_t> compileStages(const std::string& file, std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  std::map<char, uint8_t> keys;
  std::vector<uint8_t> out(static_cast<size_t>(kStages * kMapRows * kMapCols), 0);
  // Holds the line of each stage's header, with 0 for not seen yet, as line numbers start at 1.
  std::vector<int> givenAt(kStages, 0);
  size_t i = 0;
  while (i < lines.size()) {
    const int ln = static_cast<int>(i) + 1;
    std::string_view l = lines[i++];
    // On a blank line find_first_not_of gives npos, and substr would throw on that. The min turns
    // it into the line's length, so lead is empty.
    std::string_view lead = l.substr(std::min(l.find_first_not_of(" \t"), l.size()));
    if (lead.empty() || lead[0] == '#') continue;
    if (lead.substr(0, 4) == "key ") {
      std::vector<std::string_view> w = splitWords(stripComment(lead));
      if (w.size() < 3 || w[1].size() != 1) failAt(file, ln, "expected 'key <character> <hex code> <what it is>'");
      const char c = w[1][0];
      if (c == '#' || c == '=') failAt(file, ln, "'#' and '=' can't be map characters");
      if (keys.count(c)) failAt(file, ln, std::string("map character '") + c + "' defined twice");
      // A negative result covers each character that is not a colour digit, so both places must
      // hold a digit.
      if (w[2].size() != 2 || pixelFromChar(w[2][0]) < 0 || pixelFromChar(w[2][1]) < 0) {
        failAt(file, ln, "tile code must be two hex digits, found \"" + std::string(w[2]) + "\"");
      }
      if (w.size() < 4) failAt(file, ln, std::string("map character '") + c + "' needs a description");
      // Two digits make one byte: "24" gives 2 * 16 + 4 = 0x24.
      keys[c] = static_cast<uint8_t>(pixelFromChar(w[2][0]) * 16 + pixelFromChar(w[2][1]));
      continue;
    }
    if (lead[0] != '=') failAt(file, ln, "expected 'key ...' or '= <stage> <description>'");
    const int stage = headerNumber(file, ln, lead, 1, kStages, "stage");
    if (givenAt[stage - 1]) {
      failAt(file, ln, "stage " + std::to_string(stage) + " given twice (first at line " +
                           std::to_string(givenAt[stage - 1]) + ")");
    }
    givenAt[stage - 1] = ln;
    for (int row = 0; row < kMapRows; ++row) {
      if (i >= lines.size()) {
        failAt(file, static_cast<int>(lines.size()), "stage " + std::to_string(stage) + " ends after " +
                                                         std::to_string(row) + " of 136 rows");
      }
      const int rl = static_cast<int>(i) + 1;
      // Map rows are taken as they stand. A blank line or a comment between them counts as a row
      // and fails the length check, or the lookup if it happens to be 20 long.
      std::string_view r = lines[i++];
      if (r.size() != kMapCols) {
        failAt(file, rl, "map row " + std::to_string(row) + " has " + std::to_string(r.size()) +
                             " characters, expected 20");
      }
      for (int c = 0; c < kMapCols; ++c) {
        // find is used because operator[] would add an unknown character with code 0 and hide the
        // mistake.
        auto it = keys.find(r[static_cast<size_t>(c)]);
        if (it == keys.end()) {
          failAt(file, rl, std::string("map character '") + r[static_cast<size_t>(c)] + "' in column " +
                               std::to_string(c + 1) + " has no 'key' line");
        }
        // Stages follow one another, row by row. Stage 2, row 0, column 0 lands at (1 * 136 + 0) *
        // 20 + 0 = 2720.
        out[static_cast<size_t>(((stage - 1) * kMapRows + row) * kMapCols + c)] = it->second;
      }
    }
  }
  for (int s = 0; s < kStages; ++s) {
    if (!givenAt[s]) failAt(file, static_cast<int>(lines.size()), "stage " + std::to_string(s + 1) + " missing");
  }
  return out;
}

// Returns the position in the table plus one, or 0 for an unknown name. The order of the names is
// part of the data format, since these numbers are written to the output; a name put in the middle
// would renumber those after it.
int spawnTypeByName(std::string_view name) {
  static const char* names[] = {"sphere",   "cloud",  "vampir", "vampir1",  "knight",     "gun",
                                "prot",     "carlson", "daemon", "hag",      "jball",      "skeleton",
                                "chaos",    "mine",   "walkingguy", "monk", "ghost"};
  // The 17 here must match the table's length and the upper limit for numeric types in
  // compileMonsters.
  for (int i = 0; i < 17; ++i)
    if (name == names[i]) return i + 1;
  return 0;
}

namespace {
void putVarNum(std::vector<uint8_t>& out, unsigned v) {
  // Values below 0xFD take one byte. Larger ones take the marker 0xFD and two bytes, low byte
  // first: 252 gives FC, 253 gives FD FD 00, and 300 gives FD 2C 01. Bits above 16 would be lost,
  // so callers keep v to 65535 or less.
  if (v < 0xFD) {
    out.push_back(static_cast<uint8_t>(v));
  } else {
    out.push_back(0xFD);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
}
}  // namespace

// Collects the records by stage first and writes them afterwards, so the output is in stage order
// whatever the order in the source. Each stage is written as its record count, then a type byte,
// delay and power for each record.
std::vector<uint8_t> compileMonsters(const std::string& file, std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  struct Rec {
    int type;
    unsigned delay, power;
  };
  std::vector<std::vector<Rec>> stages(kStages);
  std::vector<int> givenAt(kStages, 0);
  // 0 means that no header has been read yet; after one, records go to that stage until the next
  // header.
  int current = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int ln = static_cast<int>(i) + 1;
    std::string_view l = stripComment(lines[i]);
    std::vector<std::string_view> w = splitWords(l);
    if (w.empty()) continue;
    if (w[0][0] == '=') {
      // Skips any blanks before the '=', because headerNumber drops exactly one character.
      std::string_view lead = l.substr(l.find('='));
      current = headerNumber(file, ln, lead, 1, kStages, "stage");
      if (givenAt[current - 1]) {
        failAt(file, ln, "stage " + std::to_string(current) + " given twice (first at line " +
                             std::to_string(givenAt[current - 1]) + ")");
      }
      givenAt[current - 1] = ln;
      continue;
    }
    if (!current) failAt(file, ln, "spawn record before the first '= <stage> <description>' line");
    if (w.size() != 3) failAt(file, ln, "expected '<type> <delay> <power>'");
    int type = spawnTypeByName(w[0]);
    if (!type) {
      // A word that is no known name counts as a number only if it starts with a digit. So "18" is
      // reported as out of range, while "-1" is an unknown type.
      if (w[0][0] >= '0' && w[0][0] <= '9') {
        type = static_cast<int>(parseNumber(file, ln, w[0], 1, 17, "spawn type"));
      } else {
        failAt(file, ln, "unknown spawn type \"" + std::string(w[0]) + "\"");
      }
    }
    const unsigned delay = static_cast<unsigned>(parseNumber(file, ln, w[1], 1, 65535, "delay"));
    const unsigned power = static_cast<unsigned>(parseNumber(file, ln, w[2], 0, 65535, "power"));
    // The count is written with putVarNum too, so it has to fit in 16 bits.
    if (stages[current - 1].size() >= 65535) failAt(file, ln, "too many records in one stage");
    stages[current - 1].push_back({type, delay, power});
  }
  std::vector<uint8_t> out;
  for (int s = 0; s < kStages; ++s) {
    // A stage without monsters still needs its header line, and it is then written as a single 0
    // count.
    if (!givenAt[s]) failAt(file, static_cast<int>(lines.size()), "stage " + std::to_string(s + 1) + " missing");
    putVarNum(out, static_cast<unsigned>(stages[s].size()));
    for (const Rec& r : stages[s]) {
      out.push_back(static_cast<uint8_t>(r.type));
      putVarNum(out, r.delay);
      putVarNum(out, r.power);
    }
  }
  return out;
}

// Builds a palette of the 16 fixed colours plus those from 'colour' lines, reads one 320 x 200
// picture as palette indices, checks the rules for row 0 and returns an indexed PNG. The 'colour'
// lines must stand before the picture, because characters are looked up while the rows are read.
std::vector<uint8_t> compileTitle(const std::string& file, std::string_view text) {
  constexpr int W = 320, H = 200;
  const std::vector<std::string_view> lines = splitLines(text);
  std::vector<Rgb> palette;
  for (int k = 0; k < 16; ++k) palette.push_back(paletteColour(k));
  std::map<char, uint8_t> extra;
  std::vector<uint8_t> px;
  size_t i = 0;
  while (i < lines.size()) {
    const int ln = static_cast<int>(i) + 1;
    std::string_view l = lines[i++];
    if (l.empty() || l[0] == '#') continue;
    std::vector<std::string_view> w = splitWords(stripComment(l));
    // Catches lines such as an indented comment, which the test on l[0] lets through.
    if (w.empty()) continue;
    if (w[0] == "colour") {
      if (w.size() < 6 || w[1].size() != 1) failAt(file, ln, "expected 'colour <character> <r> <g> <b> <what>'");
      const char c = w[1][0];
      // pixelFromChar gives -2 for characters that mean nothing in a picture, and only those are
      // free for a new colour. '#' and '=' are kept out because they begin comments and headers.
      if (pixelFromChar(c) != -2 || c == '#' || c == '=') {
        failAt(file, ln, std::string("'") + c + "' is already a palette character");
      }
      if (extra.count(c)) failAt(file, ln, std::string("colour '") + c + "' defined twice");
      Rgb rgb{static_cast<uint8_t>(parseNumber(file, ln, w[2], 0, 255, "red")),
              static_cast<uint8_t>(parseNumber(file, ln, w[3], 0, 255, "green")),
              static_cast<uint8_t>(parseNumber(file, ln, w[4], 0, 255, "blue"))};
      for (const Rgb& p : palette) {
        if (p.r == rgb.r && p.g == rgb.g && p.b == rgb.b) {
          failAt(file, ln, "colour equals one already in the palette (the game tells colours apart by value)");
        }
      }
      // The index is taken before the push, so the first extra colour gets 16 and the next 17. It
      // fits in a byte: one character stands for one colour, and at least 16 of the 256 possible
      // characters are taken.
      extra[c] = static_cast<uint8_t>(palette.size());
      palette.push_back(rgb);
      continue;
    }
    if (l[0] != '=') failAt(file, ln, "expected 'colour ...' or '= 0 <description>'");
    // px is filled as soon as a header is accepted, so a non-empty px means a picture was already
    // read.
    if (!px.empty()) failAt(file, ln, "the title source holds one picture");
    headerNumber(file, ln, l, 0, 0, "picture");
    px.resize(static_cast<size_t>(W * H));
    for (int y = 0; y < H; ++y) {
      if (i >= lines.size()) {
        failAt(file, static_cast<int>(lines.size()), "picture ends after " + std::to_string(y) + " of 200 rows");
      }
      const int rl = static_cast<int>(i) + 1;
      std::string_view r = lines[i++];
      if (r.size() != W) {
        failAt(file, rl, "row " + std::to_string(y) + " has " + std::to_string(r.size()) +
                             " characters, expected 320");
      }
      for (int x = 0; x < W; ++x) {
        const char c = r[static_cast<size_t>(x)];
        int v = pixelFromChar(c);
        // Characters that are not hex digits are looked for among the extra colours. A '.' can't
        // be defined there, so a transparent pixel is refused.
        if (v < 0) {
          auto it = extra.find(c);
          if (it == extra.end()) {
            failAt(file, rl, std::string("bad pixel '") + c + "' in column " + std::to_string(x + 1) +
                                 " (0-9, a-f or a character given by a 'colour' line)");
          }
          v = it->second;
        }
        px[static_cast<size_t>(y * W + x)] = static_cast<uint8_t>(v);
      }
    }
  }
  if (px.empty()) failAt(file, static_cast<int>(lines.size()), "no picture ('= 0 <description>' and 200 rows)");
  // The title screen takes its background from pixel (0, 0) and its two blinking colours from
  // row 0: the first colour other than the background from the left, and from the right.
  if (px[0] != 0) failAt(file, 1, "pixel (0, 0) must be black, the background behind the font's black cells");
  // A set counts a colour once however many pixels use it. Index 0 is then removed as the
  // background, and exactly two must remain, so that the scans from the left and from the right
  // each have a colour to find.
  std::set<uint8_t> row0;
  for (int x = 0; x < W; ++x) row0.insert(px[static_cast<size_t>(x)]);
  row0.erase(0);
  if (row0.size() != 2) {
    failAt(file, 1, "row 0 must hold the background and exactly two highlight colours (found " +
                        std::to_string(row0.size()) + " others)");
  }
  std::vector<uint8_t> png;
  writeIndexedPng(&png, W, H, px, palette);
  return png;
}

namespace {

// Note name ("C4", "F#3", "-" for a rest) to frequency in Hz; 0 for a rest, -1 when malformed.
double noteFrequency(std::string_view n) {
  // 0 is kept for a rest, so errors are given as -1 and the caller tests for a negative value.
  if (n == "-") return 0;
  // Indexed by letter from A, but counted in semitones from C, since octave numbers change at C.
  // That is why A is 9 and C is 0.
  static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (n.size() < 2 || n[0] < 'A' || n[0] > 'G') return -1;
  int semi = semis[n[0] - 'A'];
  size_t i = 1;
  if (n[i] == '#') {
    ++semi;
    ++i;
  } else if (n[i] == 'b') {
    --semi;
    ++i;
  }
  // Exactly one octave digit must remain and it must be the last character. The length test comes
  // first, so "Bb" fails without a read past its end.
  if (i + 1 != n.size() || n[i] < '0' || n[i] > '8') return -1;
  const int octave = n[i] - '0';
  // A4 gives (4 + 1) * 12 + 9 = 69, the reference note at 440 Hz. Bb3 gives 4 * 12 + 10 = 58. Each
  // step of 12 doubles the frequency.
  const int midi = (octave + 1) * 12 + semi;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace

// Returns file contents by name: one "mus/<tune>.psgf" for each tune and "VORN.SND" for the
// sounds. All the tunes in the table and one 'sounds' line are required, in any order.
std::map<std::string, std::vector<uint8_t>> compilePlaceholderAudio(const std::string& file, std::string_view text) {
  static const char* tuneNames[] = {"bgm1", "bgm2", "ending", "gameover", "miss", "powerup", "start"};
  std::map<std::string, std::vector<uint8_t>> out;
  std::map<std::string, int> tuneLine;
  int soundCount = -1;
  const std::vector<std::string_view> lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int ln = static_cast<int>(i) + 1;
    std::vector<std::string_view> w = splitWords(stripComment(lines[i]));
    if (w.empty()) continue;
    if (w[0] == "tune") {
      if (w.size() < 4) failAt(file, ln, "expected 'tune <name> <frames per note> <notes...>'");
      const std::string name(w[1]);
      if (std::find(std::begin(tuneNames), std::end(tuneNames), name) == std::end(tuneNames)) {
        failAt(file, ln, "unknown tune \"" + name + "\"");
      }
      if (tuneLine.count(name)) failAt(file, ln, "tune " + name + " given twice");
      tuneLine[name] = ln;
      const int per = static_cast<int>(parseNumber(file, ln, w[2], 1, 600, "frames per note"));
      std::vector<uint8_t> frames;
      uint32_t count = 0;
      for (size_t k = 3; k < w.size(); ++k) {
        const double f = noteFrequency(w[k]);
        if (f < 0) failAt(file, ln, "bad note \"" + std::string(w[k]) + "\" (like C4, F#3, Bb2, or - for a rest)");
        // The chip's tone period is its clock divided by 16 times the frequency: A4 gives 1789773
        // / 7040 = 254.2, rounded to 254. A rest gets period 1, which is not heard because its
        // volume is 0.
        const unsigned period = f > 0 ? static_cast<unsigned>(std::lround(1789773.0 / (16.0 * f))) : 1;
        // The period has 12 bits, 8 in register 0 and 4 in register 1. A0 at 27.5 Hz gives 4068
        // and fits, while G0 gives 4566 and is refused.
        if (period > 4095) failAt(file, ln, "note \"" + std::string(w[k]) + "\" too low for the chip");
        for (int j = 0; j < per; ++j) {
          uint8_t regs[14] = {};
          regs[0] = static_cast<uint8_t>(period);
          regs[1] = static_cast<uint8_t>(period >> 8);
          regs[7] = 0x3E;  // tone on channel A only
          // A short decay on each note, silence on rests.
          regs[8] = f > 0 ? static_cast<uint8_t>(std::max(4, 13 - j)) : 0;
          frames.insert(frames.end(), regs, regs + 14);
          // One mask bit for each register. The first frame of a tune marks all 14, so no old
          // state is left over; later ones mark 0, 1, 7 and 8 (0x0183), the registers filled in
          // above.
          put16(frames, count == 0 ? 0x3FFF : 0x0183);
          put16(frames, 735);
          ++count;
        }
      }
      // Up to 600 frames a note add up quickly, so the total is checked before it goes into the
      // header.
      if (count > 32767) failAt(file, ln, "tune too long");
      std::vector<uint8_t> psgf = {'P', 'S', 'G', 'F', 0};
      put32(psgf, count);
      psgf.insert(psgf.end(), frames.begin(), frames.end());
      out["mus/" + name + ".psgf"] = std::move(psgf);
      continue;
    }
    if (w[0] == "sounds") {
      if (w.size() != 2) failAt(file, ln, "expected 'sounds <count>'");
      // soundCount starts at -1 and the smallest count allowed is 1, so 0 or more means the line
      // was already read.
      if (soundCount >= 0) failAt(file, ln, "'sounds' given twice");
      soundCount = static_cast<int>(parseNumber(file, ln, w[1], 1, 100, "sound count"));
      continue;
    }
    failAt(file, ln, "expected 'tune ...' or 'sounds <count>'");
  }
  for (const char* n : tuneNames) {
    if (!tuneLine.count(n)) failAt(file, static_cast<int>(lines.size()), std::string("tune ") + n + " missing");
  }
  if (soundCount < 0) failAt(file, static_cast<int>(lines.size()), "'sounds <count>' missing");
  // The bank has no count: its directory runs up to the first recording's offset.
  std::vector<uint8_t> snd = {'V', 'O', 'R', 'N', 'S', 'N', 'D', 0, 0};
  std::vector<std::vector<uint8_t>> recs;
  for (int s = 0; s < soundCount; ++s) {
    // A blip whose pitch and length follow its number, so stand-ins are told apart by ear.
    const int len = 300 + 40 * (s % 8);
    // The half period grows by one sample with each sound, so higher numbers sound lower.
    const int halfPeriod = 4 + s;
    std::vector<uint8_t> r(static_cast<size_t>(len));
    for (int k = 0; k < len; ++k) {
      // The loudness falls in a straight line from 90 to 0. Both 90 and -90 fit in a signed byte.
      const int amp = 90 * (len - k) / len;
      const int v = ((k / halfPeriod) & 1) ? amp : -amp;
      // Samples are signed and are stored as two's complement, so -90 becomes 0xA6.
      r[static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<int8_t>(v));
    }
    recs.push_back(std::move(r));
  }
  // The directory comes before the recordings, so the first offset is the size of the 9-byte
  // header plus 6 bytes an entry. With 35 sounds that is 219, and the second recording starts at
  // 219 + 300 = 519.
  uint32_t offset = static_cast<uint32_t>(9 + 6 * soundCount);
  for (const auto& r : recs) {
    put32(snd, offset);
    put16(snd, static_cast<unsigned>(r.size()));
    offset += static_cast<uint32_t>(r.size());
  }
  // The recordings must go in the same order as their entries, because the offsets were added up
  // that way.
  for (const auto& r : recs) snd.insert(snd.end(), r.begin(), r.end());
  out["VORN.SND"] = std::move(snd);
  return out;
}

// Writes pictures first to first + count - 1 as source text, numbered from newFirst, with each
// colour replaced through map. The character at position k of map is the new colour for index k.
std::string recolourSource(const Bank& bank, int first, int count, int newFirst, std::string_view map,
                           const std::vector<int>& skip, const std::string& header) {
  const Geometry& g = bank.geometry;
  if (map.size() != 16) throw SourceError("colour map must be 16 characters, one per palette index");
  int newCol[16];
  for (int k = 0; k < 16; ++k) {
    newCol[k] = pixelFromChar(map[static_cast<size_t>(k)]);
    // '.' is refused as well, so a colour can't be turned into transparency.
    if (newCol[k] < 0) throw SourceError("colour map holds a character that is not 0-9 or a-f");
  }
  // Both the old and the new range must lie inside the bank. Skipped pictures still count towards
  // them.
  if (first < 0 || count < 0 || first + count > g.count || newFirst < 0 || newFirst + count > g.count) {
    throw SourceError("picture range outside the bank");
  }
  std::string s = header;
  for (int k = 0; k < count; ++k) {
    // skip holds positions counted from first, not picture numbers. A skipped picture leaves a gap
    // in the new numbers, since they are worked out from k.
    if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
    const Picture& p = bank.pictures[static_cast<size_t>(first + k)];
    // An empty description becomes "blank", so the header still has a word after the number.
    s += "\n= " + std::to_string(newFirst + k) + " " +
         (p.description.empty() ? std::string("blank") : p.description) + "\n";
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const int8_t v = p.pixels[static_cast<size_t>(y * g.width + x)];
        // Transparent pixels are negative and must be caught before newCol is indexed with them.
        // They stay '.' whatever the map says.
        s += v < 0 ? '.' : charFromPixel(static_cast<int8_t>(newCol[v]));
      }
      s += '\n';
    }
  }
  return s;
}

}  // namespace datac
