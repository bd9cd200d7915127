// datac: compiles the game's text sources in data/ into the members of the built-in archive,
// packs the archive, and draws contact sheets of the picture banks for review.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/image.h"
#include "tools/picsrc.h"
#include "tools/planar.h"
#include "tools/textsrc.h"
#include "tools/zip.h"

namespace fs = std::filesystem;
using namespace datac;

namespace {

// cmdPack hands this to buildZip; the shift gives 65536.
constexpr uint32_t kDictSize = 1u << 16;

const char* kUsage =
    "usage:\n"
    "  datac bank  <bank-dir> <out>                     compile a bank folder (geometry from its name)\n"
    "  datac bank  <bank-dir> <W> <H> <count> <masked 0|1> <out>\n"
    "  datac sheet <bank-dir> <out.png> [zoom]          contact sheet of a bank folder (zoom 4)\n"
    "  datac sheet <bank-dir> <W> <H> <count> <masked 0|1> <out.png> [zoom]\n"
    "  datac sheetfile <bank-file> <out.png> [zoom]     contact sheet of a compiled .SPR/.SMB\n"
    "  datac title <title.txt> <out.png>                the title picture\n"
    "  datac stages <stages.txt> <out>                  stages.stg\n"
    "  datac monsters <monsters.txt> <out>              monsters.stg\n"
    "  datac audio <audio.txt> <out-dir>                stand-in tunes (mus/*.psgf) and VORN.SND\n"
    "  datac mapsheet <stages.stg> <BACK1.SMB> <BACK2.SMB> <stage 1-8> <out.png>\n"
    "                                                   a whole stage map drawn with its tiles\n"
    "  datac recolour <bank-dir> <first> <count> <new-first> <map16> [skip,...]\n"
    "                                                   recoloured copy of pictures, as a source, to stdout\n"
    "  datac pack <out.zip> <out.cpp> [--store NAME]... NAME=FILE...\n"
    "                                                   the archive and its C++ image builtinPakData\n";

// Command-line mistakes end with status 2, while exceptions caught in main end with status 1. The
// noreturn mark is what lets main finish on a call to this without returning a value.
[[noreturn]] void usage() {
  fputs(kUsage, stderr);
  exit(2);
}

// Accepts whole decimal numbers from 0 to 1000000 and exits with status 2 on anything else, so
// callers need no error path of their own. `what` names the argument in the message.
int toInt(const char* s, const char* what) {
  char* end = nullptr;
  const long v = strtol(s, &end, 10);
  // An empty string is caught by `!*s` and trailing junk such as "12x" by `*end`. A number too
  // long for long needs no errno check, because strtol then returns an extreme value that the
  // range test rejects.
  if (!*s || *end || v < 0 || v > 1000000) {
    fprintf(stderr, "datac: bad %s \"%s\"\n", what, s);
    exit(2);
  }
  return static_cast<int>(v);
}

// Accepts "<dir> <rest...>" with the geometry taken from the folder name, or
// "<dir> <W> <H> <count> <masked> <rest...>"; returns how many arguments it used.
size_t bankArgs(const std::vector<std::string>& a, size_t needRest, Geometry& g) {
  // The explicit form needs both the right argument count and an all-digit second argument. With
  // needRest 1, "d 16 16 256 0 out.png" has 6 arguments and matches, while "d out.png 2" has 3 and
  // goes on to the folder lookup. One extra argument is let through for an optional zoom, so
  // callers check the exact count themselves.
  if (a.size() >= 5 + needRest && a.size() <= 6 + needRest && a[1].find_first_not_of("0123456789") == std::string::npos) {
    g.width = toInt(a[1].c_str(), "width");
    g.height = toInt(a[2].c_str(), "height");
    g.count = toInt(a[3].c_str(), "count");
    const int m = toInt(a[4].c_str(), "mask flag");
    if (m > 1) usage();
    g.masked = m == 1;
    // encodeBank stores width / 8 and height in one byte each, hence the limits of 255 * 8 and
    // 255.
    if (g.width <= 0 || g.width % 8 || g.width > 255 * 8 || g.height <= 0 || g.height > 255 || g.count <= 0) {
      fprintf(stderr, "datac: width must be a multiple of 8, height 1 to 255, count above 0\n");
      exit(2);
    }
    return 5;
  }
  // A trailing slash leaves an empty file name after normalising, so "data/gfx/back1/" takes its
  // name from the parent path and still gives "back1".
  const std::string name = fs::path(a[0]).lexically_normal().filename().string().empty()
                               ? fs::path(a[0]).lexically_normal().parent_path().filename().string()
                               : fs::path(a[0]).lexically_normal().filename().string();
  const BankInfo* info = findBank(name);
  if (!info) {
    fprintf(stderr, "datac: \"%s\" is not a known bank folder (", name.c_str());
    for (const BankInfo& b : knownBanks()) fprintf(stderr, " %s", b.folder);
    fprintf(stderr, " ); give W H count masked\n");
    exit(2);
  }
  g = info->geometry;
  return 1;
}

// A bank nobody has drawn yet compiles to blank pictures; say so, in case the name is a typo.
void noteMissingFolder(const std::string& dir) {
  // The error_code overload keeps a failed lookup from throwing. The note goes to stderr and the
  // command carries on.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) fprintf(stderr, "datac: note: no folder %s, every picture is blank\n", dir.c_str());
}

int cmdBank(const std::vector<std::string>& a) {
  if (a.size() < 2) usage();
  Geometry g;
  const size_t used = bankArgs(a, 1, g);
  // bankArgs lets one argument too many through in the explicit form; this command has no zoom, so
  // it is refused here.
  if (a.size() != used + 1) usage();
  noteMissingFolder(a[0]);
  const Bank bank = loadBankFolder(a[0], g);
  writeBinaryFile(a[used], encodeBank(bank));
  return 0;
}

int cmdSheet(const std::vector<std::string>& a) {
  if (a.size() < 2) usage();
  Geometry g;
  const size_t used = bankArgs(a, 1, g);
  if (a.size() < used + 1 || a.size() > used + 2) usage();
  // a[used] is the output and the argument after it, if present, is the zoom.
  const int zoom = a.size() == used + 2 ? toInt(a[used + 1].c_str(), "zoom") : 4;
  if (zoom < 1 || zoom > 16) usage();
  noteMissingFolder(a[0]);
  const Bank bank = loadBankFolder(a[0], g);
  writeRgbPng(a[used], contactSheet(bank, zoom));
  return 0;
}

int cmdSheetFile(const std::vector<std::string>& a) {
  if (a.size() < 2 || a.size() > 3) usage();
  const int zoom = a.size() == 3 ? toInt(a[2].c_str(), "zoom") : 4;
  if (zoom < 1 || zoom > 16) usage();
  // A compiled bank doesn't record whether it has a mask plane, so the extension decides: ".spr"
  // in any letter case means masked, anything else opaque. The unsigned char cast matters because
  // tolower is undefined for negative char values.
  const std::string lower = [&] {
    std::string s = a[0];
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  const bool masked = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".spr") == 0;
  const Bank bank = decodeBank(readBinaryFile(a[0]), masked);
  // decodeBank accepts an empty file and returns a bank without pictures, so that case is turned
  // into an error here.
  if (bank.pictures.empty()) throw std::runtime_error(a[0] + ": no pictures");
  writeRgbPng(a[1], contactSheet(bank, zoom));
  return 0;
}

// "<source> <out>": one text source compiled into one file.
int cmdCompile(const std::vector<std::string>& a,
               std::vector<uint8_t> (*compile)(const std::string& file, std::string_view text)) {
  if (a.size() != 2) usage();
  // The source is read and compiled before writeBinaryFile is entered, so an exception from the
  // compiler stops the command before any output is written.
  writeBinaryFile(a[1], compile(a[0], readTextFile(a[0])));
  return 0;
}

int cmdAudio(const std::vector<std::string>& a) {
  if (a.size() != 2) usage();
  // Each returned name is taken relative to the output folder and may itself contain a subfolder.
  for (const auto& [name, bytes] : compilePlaceholderAudio(a[0], readTextFile(a[0]))) {
    writeBinaryFile(fs::path(a[1]) / name, bytes);
  }
  return 0;
}

int cmdMapSheet(const std::vector<std::string>& a) {
  if (a.size() != 5) usage();
  const std::vector<uint8_t> maps = readBinaryFile(a[0]);
  // With the size checked here and the stage checked below, the index into `maps` stays in range
  // for every cell.
  if (maps.size() != static_cast<size_t>(kStages * kMapRows * kMapCols)) {
    throw std::runtime_error(a[0] + ": not 8 maps of 136 x 20 tiles");
  }
  Bank tiles = decodeBank(readBinaryFile(a[1]), false);
  Bank more = decodeBank(readBinaryFile(a[2]), false);
  // The two banks become one run of pictures with 64 per stage. When the first holds 256 pictures,
  // stage 5 starts at (5 - 1) * 64 = 256, the first picture of the second bank.
  tiles.pictures.insert(tiles.pictures.end(), more.pictures.begin(), more.pictures.end());
  const int stage = toInt(a[3].c_str(), "stage");
  if (stage < 1 || stage > kStages) usage();
  Image img(kMapCols * 16, kMapRows * 16, Rgb{0, 0, 0});
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapCols; ++c) {
      // Maps follow one another, each stored row by row, so the stages before this one are skipped
      // as whole blocks of kMapRows rows.
      const int code = maps[static_cast<size_t>(((stage - 1) * kMapRows + r) * kMapCols + c)];
      // As a stage starts: hidden cells look like the floor, items sit inside their blocks.
      int t = code & 0x3F;
      if (t >= 0x15 && t <= 0x17) t = stage == 8 ? 3 : 4;
      if (t >= 0x11 && t <= 0x14) t = 0x10;
      // For example, code 0x16 on stage 8 was replaced by tile 3 above, which gives picture 7 * 64
      // + 3 = 451.
      const size_t idx = static_cast<size_t>((stage - 1) * 64 + t);
      // A tile beyond the loaded pictures is left in the black the image was filled with.
      if (idx >= tiles.pictures.size()) continue;
      const Picture& p = tiles.pictures[idx];
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const int8_t v = p.pixels[static_cast<size_t>(y * 16 + x)];
          img.put(c * 16 + x, r * 16 + y, paletteColour(v < 0 ? 0 : v));
        }
    }
  }
  writeRgbPng(a[4], img);
  return 0;
}

int cmdRecolour(const std::vector<std::string>& a) {
  if (a.size() < 5 || a.size() > 6) usage();
  Geometry g;
  // bankArgs sees only two arguments here, too few for the explicit form, so the geometry has to
  // come from a known folder name. The "x" stands in for the output argument it expects.
  std::vector<std::string> dirOnly = {a[0], "x"};
  bankArgs(dirOnly, 1, g);
  const Bank bank = loadBankFolder(a[0], g);
  std::vector<int> skip;
  if (a.size() == 6) {
    size_t pos = 0;
    const std::string& s = a[5];
    // Items are single numbers or inclusive ranges: "3,7-9" gives 3, 7, 8, 9. A reversed range
    // adds nothing, a trailing comma is harmless, and an empty item between two commas is refused
    // by toInt.
    while (pos < s.size()) {
      size_t comma = s.find(',', pos);
      if (comma == std::string::npos) comma = s.size();
      const std::string item = s.substr(pos, comma - pos);
      const size_t dash = item.find('-');
      if (dash == std::string::npos) {
        skip.push_back(toInt(item.c_str(), "skip offset"));
      } else {
        const int lo = toInt(item.substr(0, dash).c_str(), "skip offset");
        const int hi = toInt(item.substr(dash + 1).c_str(), "skip offset");
        for (int k = lo; k <= hi; ++k) skip.push_back(k);
      }
      pos = comma + 1;
    }
  }
  const int first = toInt(a[1].c_str(), "first"), count = toInt(a[2].c_str(), "count");
  const int newFirst = toInt(a[3].c_str(), "new first");
  // Repeats the command so the copy can be generated again. Both lines start with '#', which
  // parsePictureSource skips between pictures.
  const std::string header = "# Generated with: datac recolour " + a[0] + " " + a[1] + " " + a[2] + " " + a[3] +
                             " " + a[4] + (a.size() == 6 ? " " + a[5] : std::string()) +
                             "\n# A recoloured copy; edit it freely once this stage gets pictures of its own.\n";
  // The whole text is built before anything is printed, so an exception leaves stdout empty.
  fputs(recolourSource(bank, first, count, newFirst, a[4], skip, header).c_str(), stdout);
  return 0;
}

int cmdPack(const std::vector<std::string>& a) {
  if (a.size() < 3) usage();
  std::vector<std::string> stored;
  std::vector<ZipMember> members;
  for (size_t i = 2; i < a.size(); ++i) {
    // Names to store are only collected here and matched after the loop, so --store may come
    // before or after the member it refers to.
    if (a[i] == "--store") {
      if (i + 1 >= a.size()) usage();
      stored.push_back(a[++i]);
      continue;
    }
    // Only the first '=' splits the argument, so "A=b=c.txt" means member "A" from file "b=c.txt".
    // An empty member name is refused.
    const size_t eq = a[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      fprintf(stderr, "datac: expected NAME=FILE, found \"%s\"\n", a[i].c_str());
      return 2;
    }
    ZipMember m;
    m.name = a[i].substr(0, eq);
    for (const ZipMember& o : members) {
      if (o.name == m.name) {
        fprintf(stderr, "datac: member \"%s\" given twice\n", m.name.c_str());
        return 2;
      }
    }
    m.data = readBinaryFile(a[i].substr(eq + 1));
    members.push_back(std::move(m));
  }
  // A name that matches no member is an error, so a misspelt --store can't silently have no
  // effect.
  for (const std::string& s : stored) {
    bool found = false;
    for (ZipMember& m : members) {
      if (m.name == s) {
        m.stored = true;
        found = true;
      }
    }
    if (!found) {
      fprintf(stderr, "datac: --store %s names no member\n", s.c_str());
      return 2;
    }
  }
  // Both outputs come from this one byte vector, so the archive and its C++ image hold the same
  // data.
  const std::vector<uint8_t> zip = buildZip(members, kDictSize);
  writeBinaryFile(a[0], zip);
  writeFileIfChanged(a[1], cppArraySource(zip));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const std::string cmd = argv[1];
  // The program and command names are dropped, so a[0] is the command's own first argument
  // throughout.
  std::vector<std::string> a(argv + 2, argv + argc);
  // Failures in the commands arrive here as exceptions and become one message and status 1. Calls
  // to usage() and toInt() exit directly and never reach the catch.
  try {
    if (cmd == "bank") return cmdBank(a);
    if (cmd == "sheet") return cmdSheet(a);
    if (cmd == "sheetfile") return cmdSheetFile(a);
    if (cmd == "title") return cmdCompile(a, compileTitle);
    if (cmd == "stages") return cmdCompile(a, compileStages);
    if (cmd == "monsters") return cmdCompile(a, compileMonsters);
    if (cmd == "audio") return cmdAudio(a);
    if (cmd == "mapsheet") return cmdMapSheet(a);
    if (cmd == "recolour") return cmdRecolour(a);
    if (cmd == "pack") return cmdPack(a);
    if (cmd == "help" || cmd == "--help" || cmd == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "datac: %s\n", e.what());
    return 1;
  }
  usage();
}
