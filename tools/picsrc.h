// Picture sources: text grids, one character per pixel, compiled into the game's banks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace datac {

// Every complaint about a source carries "file:line: " in front of its message, so that an
// editor can jump to the place.
class SourceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void failAt(const std::string& file, int line, const std::string& msg);

struct Geometry {
  int width = 0;   // pixels, a multiple of 8 (the planes store 8 pixels per byte)
  int height = 0;  // rows
  int count = 0;   // pictures in the bank
  bool masked = false;  // ".SPR" banks carry a transparency mask, ".SMB" banks do not
};

// A known bank: its folder name under data/gfx/, its geometry and its archive member name.
struct BankInfo {
  const char* folder;
  Geometry geometry;
  const char* member;
};

const std::vector<BankInfo>& knownBanks();
const BankInfo* findBank(std::string_view folder);

constexpr int8_t kTransparent = -1;

struct Picture {
  std::vector<int8_t> pixels;  // row-major, 0..15 or kTransparent
  bool given = false;
  std::string where;        // "file:line" of its '=' line, for duplicate reports
  std::string description;  // what the picture shows
};

struct Bank {
  Geometry geometry;
  std::vector<Picture> pictures;
};

// A bank with every picture blank: transparent in masked banks, colour 0 in opaque ones.
Bank emptyBank(const Geometry& g);

// Reads one source text into the bank. `file` names the source in error messages.
void parsePictureSource(const std::string& file, std::string_view text, Bank& bank);

// Reads every "*.txt" of the folder in file-name order. A folder that does not exist gives a
// bank of blank pictures (a bank nobody has drawn yet).
Bank loadBankFolder(const std::filesystem::path& dir, const Geometry& g);

std::string readTextFile(const std::filesystem::path& path);

// Palette index of a picture character, or kTransparent for '.', or -2 for anything else.
int pixelFromChar(char c);
char charFromPixel(int8_t p);

}  // namespace datac
