/*
 * Reads pictures drawn as text into an in-memory bank and holds the table of known banks. Loading
 * a folder starts from a bank of blank pictures and passes that same bank through the parser once
 * per file, so pictures may be spread over several files and any left out stay blank. Each
 * picture's `given` flag and `where` carry over between files, which is how duplicates across
 * files are found. The first mistake throws SourceError and ends the load.
 */
#include "tools/picsrc.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace datac {

// `line` counts from 1, as editors do.
void failAt(const std::string& file, int line, const std::string& msg) {
  throw SourceError(file + ":" + std::to_string(line) + ": " + msg);
}

const std::vector<BankInfo>& knownBanks() {
  // Built on the first call and kept until the program ends, so the pointers findBank returns stay
  // valid.
  static const std::vector<BankInfo> banks = {
      {"back1", {16, 16, 256, false}, "BACK1.SMB"},
      {"back2", {16, 16, 256, false}, "BACK2.SMB"},
      {"spr8x8", {8, 8, 269, false}, "SPR8X8.SMB"},
      {"spr16x16", {16, 16, 92, true}, "SPR16X16.SPR"},
      {"spr16x24", {16, 24, 32, true}, "SPR16X24.SPR"},
      {"bullet", {8, 8, 1, true}, "BULLET.SPR"},
      {"shadows", {32, 8, 2, true}, "SHADOWS.SPR"},
      {"devils", {40, 48, 29, true}, "DEVILS.SPR"},
  };
  return banks;
}

// The match is exact, including letter case; an unknown name gives nullptr.
const BankInfo* findBank(std::string_view folder) {
  for (const BankInfo& b : knownBanks()) {
    if (folder == b.folder) return &b;
  }
  return nullptr;
}

Bank emptyBank(const Geometry& g) {
  Bank bank;
  bank.geometry = g;
  bank.pictures.resize(static_cast<size_t>(g.count));
  for (Picture& p : bank.pictures) {
    // Blank pictures get a full-size pixel array, so encodeBank and contactSheet can index them
    // just like drawn ones.
    p.pixels.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height),
                    g.masked ? kTransparent : int8_t{0});
  }
  return bank;
}

int pixelFromChar(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Capitals are accepted as well, but charFromPixel writes lower case, so 'A' comes back as 'a'.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c == '.') return kTransparent;
  return -2;
}

char charFromPixel(int8_t p) {
  if (p < 0) return '.';
  return "0123456789abcdef"[p & 15];
}

namespace {

std::string_view trimRight(std::string_view s) {
  // Dropping '\r' lets files with Windows line endings parse, since readTextFile keeps that byte.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Spaces, control characters and bytes beyond ASCII would be unreadable in a message, so they
// appear as hex: a tab gives "byte 0x09".
std::string printable(char c) {
  if (static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) < 0x7F) {
    return std::string("'") + c + "'";
  }
  char buf[16];
  snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned char>(c));
  return buf;
}

}  // namespace

void parsePictureSource(const std::string& file, std::string_view text, Bank& bank) {
  const Geometry& g = bank.geometry;
  std::vector<std::string_view> lines;
  size_t pos = 0;
  // The lines are views into `text`, not copies. A newline at the very end adds no extra empty
  // line.
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }

  size_t i = 0;
  // `i` is the next unread line, moved on by the header and by each row, so after a picture the
  // loop resumes right behind its last row.
  while (i < lines.size()) {
    const int lineNo = static_cast<int>(i) + 1;
    std::string_view line = trimRight(lines[i]);
    std::string_view lead = trimLeft(line);
    ++i;
    // Blank lines and comments are skipped only between pictures. Inside one, each line counts as
    // a row, so an empty line there fails the width check.
    if (lead.empty() || lead.front() == '#') continue;
    if (lead.front() != '=') {
      failAt(file, lineNo, "expected '= <index> <description>' to start a picture, found \"" +
                               std::string(lead.substr(0, 40)) + "\"");
    }
    std::string_view rest = trimLeft(lead.substr(1));
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) failAt(file, lineNo, "picture index missing after '='");
    if (digits < rest.size() && rest[digits] != ' ' && rest[digits] != '\t') {
      failAt(file, lineNo, "picture index must be a decimal number");
    }
    // At most six digits keeps std::stoi within int. Leading zeros count too, so "0000012" is
    // refused.
    if (digits > 6) failAt(file, lineNo, "picture index out of range");
    const int index = std::stoi(std::string(rest.substr(0, digits)));
    std::string_view desc = trimLeft(rest.substr(digits));
    // The index is made of digits only and can't be negative, so the upper bound is enough.
    if (index >= g.count) {
      failAt(file, lineNo, "picture index " + std::to_string(index) + " out of range (the bank holds " +
                               std::to_string(g.count) + " pictures, 0 to " +
                               std::to_string(g.count - 1) + ")");
    }
    if (desc.empty()) {
      failAt(file, lineNo, "picture " + std::to_string(index) + " needs a description of what it shows");
    }
    Picture& pic = bank.pictures[static_cast<size_t>(index)];
    if (pic.given) {
      failAt(file, lineNo, "picture " + std::to_string(index) + " given twice (first at " + pic.where + ")");
    }
    // Rows are gathered aside and moved into the bank once complete, so an error midway leaves the
    // bank's picture untouched.
    std::vector<int8_t> px(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int row = 0; row < g.height; ++row) {
      if (i >= lines.size()) {
        // The text has run out and there is no current line, so the error points at the last one.
        failAt(file, static_cast<int>(lines.size()),
               "picture " + std::to_string(index) + " ends after " + std::to_string(row) + " of " +
                   std::to_string(g.height) + " rows");
      }
      const int rowLine = static_cast<int>(i) + 1;
      // Only the right end is trimmed. Leading spaces count as characters, so a 16-pixel row
      // indented by two is reported as 18.
      std::string_view r = trimRight(lines[i]);
      ++i;
      if (static_cast<int>(r.size()) != g.width) {
        failAt(file, rowLine, "row " + std::to_string(row) + " of picture " + std::to_string(index) +
                                  " has " + std::to_string(r.size()) + " characters, expected " +
                                  std::to_string(g.width));
      }
      for (int x = 0; x < g.width; ++x) {
        const int v = pixelFromChar(r[static_cast<size_t>(x)]);
        if (v == -2) {
          failAt(file, rowLine, "bad pixel " + printable(r[static_cast<size_t>(x)]) + " in column " +
                                    std::to_string(x + 1) + " (use 0-9, a-f" +
                                    (g.masked ? ", or '.' for transparent)" : ")"));
        }
        // A bank without a mask has no plane to record transparency in, so '.' is refused here.
        if (v == kTransparent && !g.masked) {
          failAt(file, rowLine, "transparent '.' in column " + std::to_string(x + 1) +
                                    " of a bank without a mask (every pixel needs a colour 0-9, a-f)");
        }
        px[static_cast<size_t>(row * g.width + x)] = static_cast<int8_t>(v);
      }
    }
    pic.pixels = std::move(px);
    pic.given = true;
    pic.where = file + ":" + std::to_string(lineNo);
    pic.description = std::string(desc);
  }
}

std::string readTextFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path.string() + ": can't open file");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Bank loadBankFolder(const std::filesystem::path& dir, const Geometry& g) {
  Bank bank = emptyBank(g);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return bank;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // Subfolders are not searched, and the extension must be ".txt" in lower case.
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  }
  // Directory iteration has no defined order. Sorting makes it repeatable which of two duplicates
  // is reported as the first.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& f : files) parsePictureSource(f.string(), readTextFile(f), bank);
  return bank;
}

}  // namespace datac
