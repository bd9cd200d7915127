// The WAD driver: the folders made from namespace markers and map markers, the name rules,
// refusals, and the freedoom IWADs when they are installed.

#include "qz/vfs/arc/wad.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arctest.h"

namespace {

using namespace qz;
using namespace arctest;
using namespace std::string_literals;

struct Lump {
  std::string name;  // up to 8 bytes, padded with zeros
  std::string data;
  // 64 bits wide so that -1 stays distinct from 0xFFFFFFFF, which some tests store as a real field
  // value.
  int64_t ofs = -1;   // -1: where the data is placed
  int64_t size = -1;  // -1: the data's length
};

struct Header {
  std::string sig = "PWAD";
  // Left unset, they become the true record count and the offset just behind the lump data.
  // Setting one lets a test contradict the file's content.
  std::optional<uint32_t> count, dirOfs;  // overrides
};


// The header, every lump's data, then the directory.
Bytes wadArchive(const std::vector<Lump> &lumps, const Header &h = {}) {
  Bytes data, dir;
  for (const auto &l : lumps) {
    // Offsets count from the start of the file, whose header takes 12 bytes, and must be taken
    // before this lump's data is appended. For the lumps "<A>" and "<B>" they are 12 and 15, and
    // the directory follows at 18.
    put32(dir, l.ofs >= 0 ? static_cast<uint32_t>(l.ofs) : static_cast<uint32_t>(12 + data.size()));
    put32(dir, static_cast<uint32_t>(l.size >= 0 ? l.size : static_cast<int64_t>(l.data.size())));
    std::string n = l.name;
    // Cuts longer names and pads shorter ones, so each record is 16 bytes. A name of exactly 8
    // bytes has no terminator.
    n.resize(8, '\0');
    dir.insert(dir.end(), n.begin(), n.end());
    data.insert(data.end(), l.data.begin(), l.data.end());
  }
  Bytes out(h.sig.begin(), h.sig.end());
  put32(out, h.count.value_or(static_cast<uint32_t>(lumps.size())));
  put32(out, h.dirOfs.value_or(static_cast<uint32_t>(12 + data.size())));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), dir.begin(), dir.end());
  return out;
}

std::vector<Lump> lumpsNamed(std::initializer_list<std::string> ns) {
  std::vector<Lump> out;
  // The data repeats the name in angle brackets, so lumps with different names also differ in
  // content.
  for (const auto &n : ns) out.push_back({n, "<" + n + ">"});
  return out;
}

std::array<uint8_t, 8> raw8(const std::string &s) {
  std::array<uint8_t, 8> a{};
  for (size_t i = 0; i < s.size() && i < 8; ++i) a[i] = static_cast<uint8_t>(s[i]);
  return a;
}

TEST(WadNames, MapNames) {
  // Accepted are E, one or two digits, M and one or two digits, or MAP and at least two digits, in
  // upper case only. The name ends at its first zero byte: "E1M1\0X" counts as E1M1, and
  // std::string is used because it keeps that zero.
  struct Case {
    std::string name;
    bool map;
  } cases[] = {
      {"E1M1", true},   {"E12M34", true}, {"E1M12", true}, {"E12M1", true},   {"MAP01", true},  {"MAP123", true},
      {"MAP12345", true}, {"e1m1", false}, {"E1M", false}, {"MAP1", false},   {"MAP01A", false}, {"E123M1", false},
      {"E1M123", false}, {"EM1", false},  {"E1X1", false}, {"E1M1X", false},  {"EAM1", false},  {"map01", false},
      {"E1MM", false},  {"", false},      {"MAPAB", false}, {"E1M1\0X"s, true}, {"MAP01\0\x31"s, true},
  };
  for (const auto &c : cases) EXPECT_EQ(isWadMapName(raw8(c.name)), c.map) << c.name;
}

TEST(WadNames, MapLumps) {
  const char *lumps[] = {"things", "linedefs", "sidedefs", "vertexes", "segs",     "ssectors", "nodes",  "sectors",
                         "reject", "blockmap", "behavior", "scripts",  "textmap",  "znodes",   "dialogue", "endmap",
                         "gl_pvs", "gl_level", "gl_vert",  "gl_segs",  "gl_ssect", "gl_nodes"};
  for (const char *l : lumps) {
    std::string upper(l);
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(isWadMapLump(raw8(l))) << l;
    EXPECT_TRUE(isWadMapLump(raw8(upper))) << upper;
  }
  EXPECT_TRUE(isWadMapLump(raw8("ThInGs")));
  EXPECT_TRUE(isWadMapLump(raw8("GL_NODES")));
  // The whole name has to match: one letter less, one letter more or the bare prefix "gl_" is
  // refused. "header" is what the driver calls a map marker's entry, not a lump of a map.
  for (const char *l : {"thing", "thingsx", "header", "playpal", "", "gl_", "things_"}) EXPECT_FALSE(isWadMapLump(raw8(l))) << l;
}

TEST(WadDriver, FoldersFromMarkers) {
  // A start marker sets the current folder, replacing the one before, and any end marker clears
  // it. A map marker becomes "header" in its own folder, which collects later map lumps until the
  // next map, whatever the namespace. So in MAP01, THINGS, PLAYPAL, SECTORS the last lump still
  // lands in map01 although PLAYPAL goes to the root. Slashes in lump names are replaced, but
  // those in a folder name taken from a marker stay.
  struct Case {
    const char *what;
    std::vector<Lump> lumps;
    std::vector<std::string> want;
  } cases[] = {
      {"sprites and a map",
       lumpsNamed({"S_START", "TROOA1", "S_END", "E1M1", "THINGS", "LINEDEFS"}),
       {"sprites/trooa1", "e1m1/header", "e1m1/things", "e1m1/linedefs"}},
      {"fixed folders",
       lumpsNamed({"P_START", "A", "P1_START", "B", "P2_START", "C", "P3_START", "D", "SS_START", "E", "F_START", "F",
                   "F1_START", "G", "F2_START", "H", "F3_START", "I", "FF_START", "J", "TX_START", "K", "HI_START", "L"}),
       {"patches/a", "patches/b", "patches/c", "patches/d", "psprites/e", "flats/f", "flats/g", "flats/h", "flats/i",
        "pflats/j", "textures/k", "hitextures/l"}},
      {"other start markers name their folder", lumpsNamed({"XY_START", "A", "xy_end", "B"}), {"xy/a", "b"}},
      {"namespaces do not nest", lumpsNamed({"S_START", "F_START", "A", "S_END", "B"}), {"flats/a", "b"}},
      {"any end marker closes", lumpsNamed({"S_START", "A", "FF_END", "B"}), {"sprites/a", "b"}},
      {"too short to be markers", lumpsNamed({"_START", "A", "_END", "B"}), {"_start", "a", "_end", "b"}},
      {"map lumps before any map", lumpsNamed({"THINGS", "E1M1", "THINGS"}), {"things", "e1m1/header", "e1m1/things"}},
      {"the map folder stays set",
       lumpsNamed({"MAP01", "THINGS", "PLAYPAL", "SECTORS", "MAP02", "Nodes"}),
       {"map01/header", "map01/things", "playpal", "map01/sectors", "map02/header", "map02/nodes"}},
      {"maps ignore the namespace",
       lumpsNamed({"S_START", "E1M1", "THINGS", "TROOA1", "S_END"}),
       {"e1m1/header", "e1m1/things", "sprites/trooa1"}},
      {"lower-case map names are ordinary lumps", lumpsNamed({"e1m1", "E1M", "MAP1", "things"}),
       {"e1m1", "e1m", "map1", "things"}},
      {"separators", lumpsNamed({"A/B", "C\\D", "//"}), {"a~b", "c#d", "~~"}},
      {"a generic folder is taken as it is", lumpsNamed({"A/_START", "X/Y"}), {"a//x~y"}},
      {"eight bytes without a terminator", lumpsNamed({"ABCDEFGH"}), {"abcdefgh"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MemFile m = memFile(wadArchive(c.lumps));
    VFSDriverWad d("", m.file);
    // The comparison covers the order too: entries follow the directory, and namespace markers
    // leave no entry.
    EXPECT_EQ(entryNames(d), c.want);
  }
}

TEST(WadDriver, MembersAndLookups) {
  MemFile m = memFile(wadArchive({{"PLAYPAL", "colours"},
                                  {"E1M1", "marker"},
                                  {"THINGS", "things of e1m1"},
                                  {"S_START", "", 0xFFFF, 0xFFFF},  // markers are not range-checked
                                  {"TROOA1", "sprite"},
                                  {"S_END", ""},
                                  {"\x80\xA0Z", "cyrillic"},
                                  {"PLAYPAL", "second palette"}}));
  // The prefix becomes part of each entry name, so a lookup without "wad/" finds nothing. Both
  // PLAYPAL lumps are listed, and a lookup returns the later one.
  VFSDriverWad d("wad/", m.file);
  EXPECT_EQ(entryNames(d), (std::vector<std::string>{"wad/playpal", "wad/e1m1/header", "wad/e1m1/things",
                                                "wad/sprites/trooa1", "wad/\xE1\xC1z", "wad/playpal"}));
  // The columns are the path, whether case is ignored, and the expected text, with nullptr for not
  // found. Names are stored with ASCII letters in lower case, so an exact lookup of "wad/PLAYPAL"
  // fails. The two Cyrillic letters keep their case, which is why the swapped pair needs case
  // ignored.
  const Lookup cases[] = {
      {"wad/playpal", false, "second palette"},
      {"WAD/PLAYPAL", true, "second palette"},
      {"wad/PLAYPAL", false, nullptr},
      {"wad/e1m1/header", false, "marker"},
      {"wad/E1M1/Things", true, "things of e1m1"},
      {"wad/sprites/trooa1", false, "sprite"},
      {"wad/trooa1", true, nullptr},
      {"wad/\xC0\xE0z", false, "cyrillic"},  // cp1251 capital and small A
      {"wad/\xE0\xC0Z", true, "cyrillic"},
      {"wad/\xE0\xC0z", false, nullptr},
      {"playpal", true, nullptr},
  };
  ASSERT_NO_FATAL_FAILURE(expectLookups(d, cases));
  EXPECT_EQ(d.property(0, "arcname").text, "wad");
  EXPECT_FALSE(d.property(0, "packed").value.b);
  // The first lump's data starts right behind the 12-byte header.
  EXPECT_EQ(d.property(0, "offset").value.l, 12);
  EXPECT_EQ(d.property(2, "size").value.l, 14);
  // The eight records make six entries, 0 to 5, since S_START and S_END have none. Index 6 is out
  // of range and gives an empty property.
  EXPECT_TRUE(d.property(6, "size").empty());
}

TEST(WadDriver, SkippedAndEmptyMarkerRecords) {
  // A zero first byte drops the record whatever it points at; an empty map marker may point
  // anywhere and is listed at offset 0.
  MemFile m = memFile(wadArchive({{"\0BAD"s, "", 0xFFFFFFFF, 0xFFFFFFFF},
                                  {"E1M1", "", 0x7FFFFFFF, 0},
                                  {"MAP07", "", 0x7FFFFFFF, 0},
                                  {"A", "a"}}));
  VFSDriverWad d("", m.file);
  EXPECT_EQ(entryNames(d), (std::vector<std::string>{"e1m1/header", "map07/header", "a"}));
  // The record says 0x7FFFFFFF, far past the end. Without data the offset is not checked but
  // replaced by 0, so the entry can still be opened as an empty file.
  EXPECT_EQ(d.property(0, "offset").value.l, 0);
  EXPECT_EQ(d.property(1, "size").value.l, 0);
  EXPECT_EQ(textOf(d.tryOpen("e1m1/header", false)), "");
}

TEST(WadDriver, Refusals) {
  const std::vector<Lump> two = lumpsNamed({"A", "B"});
  // The two records take 32 bytes from 18, so the file ends at 50. A directory offset of 50 leaves
  // no room for them, and a count of 3 would need 18 + 48 = 66 bytes.
  const uint32_t dirAt = 12 + 3 + 3;  // after the data "<A>" and "<B>"
  // In the wrapping case 0x3FFFFFFF records take 0xFFFFFFF0 bytes; adding 18 in 32 bits would give
  // 2 and pass, so the check needs wider arithmetic. The single-lump cases without data end at 12
  // + 16 = 28: an empty lump may start there, but one byte more is refused. End markers are not
  // checked.
  const ArchiveCase cases[] = {
      {"PWAD", wadArchive(two), "(no error)"},
      {"IWAD", wadArchive(two, {"IWAD", {}, {}}), "(no error)"},
      {"other signature", wadArchive(two, {"JWAD", {}, {}}), "not a WAD file"},
      {"lower-case signature", wadArchive(two, {"pwad", {}, {}}), "not a WAD file"},
      {"empty file", {}, "read error"},
      {"header cut short", Bytes{'I', 'W', 'A', 'D', 1, 0, 0, 0, 12}, "read error"},
      {"no records, any directory offset", wadArchive({}, {"PWAD", 0, 0xFFFFFFFF}), "(no error)"},
      {"count too large", wadArchive(two, {"PWAD", 0x40000000, {}}), "invalid archive file"},
      {"directory offset at the end", wadArchive(two, {"PWAD", {}, dirAt + 32}), "invalid archive file"},
      {"directory past the end", wadArchive(two, {"PWAD", 3, {}}), "invalid archive file"},
      {"directory wraps 32 bits", wadArchive(two, {"PWAD", 0x3FFFFFFF, dirAt}), "invalid archive file"},
      {"lump past the end", wadArchive({{"A", "abc", -1, 100}}), "invalid archive directory"},
      {"empty lump at the directory's end", wadArchive({{"A", "", 12 + 16, 0}}), "(no error)"},
      {"one byte past the end", wadArchive({{"A", "", 12 + 16, 1}}), "invalid archive directory"},
      {"map marker with data past the end", wadArchive({{"E1M1", "", 12 + 16, 1}}), "invalid archive directory"},
      {"map lump past the end", wadArchive({{"THINGS", "", 0xFFFFFFFF, 2}}), "invalid archive directory"},
      {"end marker past the end", wadArchive({{"S_END", "", 0xFFFFFFFF, 0xFFFFFFFF}}), "(no error)"},
  };
  expectOpenErrors<VFSDriverWad>(cases);
  EXPECT_EQ(openError<VFSDriverWad>(fileTooBig()), "file too big");
}

TEST(WadDetector, AcceptsOnlyWadFiles) {
  WadDetector det;
  MemFile good = memFile(wadArchive(lumpsNamed({"E1M1", "THINGS"}), {"IWAD", {}, {}}));
  auto d = det.tryOpen(good.file, "doom/");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->entry(1).name, "doom/e1m1/things");
  // The third string has a valid signature, but its one record would start at offset 12, where the
  // file already ends. The s suffix keeps the embedded zeros, which a plain literal would lose.
  const std::string others[] = {""s, "IWA"s, "IWAD\x01\0\0\0\x0C\0\0\0"s, "PACK\x0C\0\0\0\0\0\0\0"s,
                                "KenSilverman\0\0\0\0"s, "PK\x05\x06"s};
  expectNotDetected(det, others);
}

TEST(WadDetector, StartupRegistersTheFormat) {
  // The member is listed as map01/things but asked for in upper case, so the mounted lookup has to
  // ignore case.
  expectStartupMounts(wadStartup, wadArchive({{"MAP01", ""}, {"THINGS", "monsters"}}), "level.wad", "MAP01/THINGS",
                      "monsters");
}

TEST(WadDriver, DamagedArchivesFailWithTheSystemsExceptions) {
  // The sample has a namespace, a name with a separator, a map with its lump, a dropped record and
  // a non-ASCII name, so damage can reach each of these paths.
  const Bytes good = wadArchive({{"S_START", ""}, {"A/B", "alpha"}, {"E1M1", ""}, {"THINGS", "things"},
                                 {"\0Z"s, "zz"}, {"S_END", ""}, {"\x80", "c"}});
  mountDamagedCopies<VFSDriverWad>(good);
}

// ---- the freedoom IWADs (Debian's freedoom package)

const char *const kIwads[] = {"/usr/share/games/doom/freedoom1.wad", "/usr/share/games/doom/freedoom2.wad"};

class FreedoomWad : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a machine without the package
    // reports skips, not failures.
    if (!std::filesystem::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed (package freedoom)";
  }
  // The whole file, read once per run.
  static const Bytes &contents(const std::string &path) {
    static std::map<std::string, Bytes> cache;
    // The entry is made empty on the first call and filled once. References into a std::map
    // survive later insertions, so the returned one stays valid when the other file is loaded.
    auto [it, fresh] = cache.try_emplace(path);
    if (fresh) {
      std::ifstream in(path, std::ios::binary);
      it->second.resize(std::filesystem::file_size(path));
      in.read(reinterpret_cast<char *>(it->second.data()), static_cast<std::streamsize>(it->second.size()));
      // Reading exactly the file's size leaves the stream good, while a short read sets its fail
      // bit.
      EXPECT_TRUE(in.good()) << path;
    }
    return it->second;
  }
};

TEST_P(FreedoomWad, EveryMemberReadsItsOwnBytes) {
  const Bytes &raw = contents(GetParam());
  MemFile m = memFile(raw);
  VFSDriverWad d("", m.file);
  ASSERT_GT(d.entryCount(), 100u);
  // The last entry of each name is the one a lookup finds.
  std::map<std::string, uint32_t> last;
  // Later entries overwrite earlier ones of the same name. Without this, a duplicate's offset and
  // size would be compared with the bytes of another lump.
  for (uint32_t i = 0; i < d.entryCount(); ++i) last[d.entry(i).name] = i;
  for (const auto &[name, i] : last) {
    SCOPED_TRACE(name);
    for (char c : name) ASSERT_FALSE(c >= 'A' && c <= 'Z');
    ASSERT_EQ(name.find("_start"), std::string::npos);
    const int64_t ofs = d.property(i, "offset").value.l, size = d.property(i, "size").value.l;
    // Must hold before the slice below is taken, since it builds iterators from these two numbers.
    ASSERT_LE(ofs + size, static_cast<int64_t>(raw.size()));
    EXPECT_EQ(readAll(d.tryOpen(name, false)), Bytes(raw.begin() + ofs, raw.begin() + ofs + size));
  }
  // Palettes of 14 × 768 bytes and light maps of 34 × 256, as every IWAD has them.
  EXPECT_EQ(d.tryOpen("PLAYPAL", true).size(), 14 * 768);
  EXPECT_EQ(d.tryOpen("colormap", false).size(), 34 * 256);
  // The second file names its maps MAPxx and the first ExMy, so the first map's folder differs.
  const bool doom2 = std::string(GetParam()).ends_with("2.wad");
  const std::string map = doom2 ? "map01/" : "e1m1/";
  EXPECT_EQ(d.tryOpen(map + "header", false).size(), 0);
  EXPECT_EQ(d.tryOpen(map + "things", false).size() % 10, 0);  // 10-byte thing records
  EXPECT_GT(d.tryOpen(map + "things", false).size(), 0);
  size_t sprites = 0, flats = 0, patches = 0;
  for (const auto &[name, i] : last) {
    // The bool adds 1 for each name with the prefix. Duplicates count once, because `last` holds
    // each name a single time.
    sprites += name.starts_with("sprites/");
    flats += name.starts_with("flats/");
    patches += name.starts_with("patches/");
  }
  EXPECT_GT(sprites, 100u);
  EXPECT_GT(flats, 10u);
  EXPECT_GT(patches, 10u);
}

TEST_P(FreedoomWad, MountsThroughTheDetector) {
  vfsStartup();
  vfstest::clearLists();
  wadStartup();
  // The mount has to find the format through the detector that wadStartup registers, so that call
  // comes first. A result of 0 would mean that nothing was mounted.
  ASSERT_NE(vfsMountArchive(VFile(GetParam()), "freedoom", "fd/"), 0);
  EXPECT_EQ(vfsOpenFile("fd/PLAYPAL").size(), 14 * 768);
  // Cleared again so that this mount does not remain for the tests that follow.
  vfstest::clearLists();
}

TEST_P(FreedoomWad, DamagedCopiesFailWithTheSystemsExceptions) {
  const Bytes &raw = contents(GetParam());
  ASSERT_GT(raw.size(), 12u);
  uint32_t dirOfs = 0;
  // Bytes 8 to 11 of the header hold the directory offset, lowest byte first.
  for (int i = 0; i < 4; ++i) dirOfs |= uint32_t{raw[8 + i]} << (8 * i);
  // The fixed seed gives the same damage in each run, so a failing round can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    Bytes b = raw;
    // The rounds take turns: 0, 3, 6 cut the file to a random shorter length, 1, 4, 7 change
    // header bytes, and 2, 5, 8 change bytes from the directory on.
    if (round % 3 == 0) {
      b.resize(rng() % b.size());
    } else {
      // Flip bytes in the header and in the directory, where the reader looks.
      for (int k = 0; k < 4; ++k) {
        // The second modulus needs a directory offset below the file's size; otherwise it would
        // divide by zero.
        size_t at = round % 3 == 1 ? rng() % 12 : dirOfs + rng() % (b.size() - dirOfs);
        b[at] = static_cast<uint8_t>(rng());
      }
    }
    MemFile m = memFile(std::move(b));
    try {
      VFSDriverWad d("", m.file);
      // Opens every 97th entry, so damage that the constructor accepts can still show up while
      // reading.
      for (uint32_t i = 0; i < d.entryCount(); i += 97) readAll(d.tryOpen(d.entry(i).name, false));
    } catch (const VFSException &) {
    }
  }
}

// The file's stem, such as "freedoom1", names each instance. The full path would not do, as test
// names may not contain slashes or dots.
INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomWad, ::testing::ValuesIn(kIwads), [](const auto &info) {
  return std::filesystem::path(info.param).stem().string();
});

}  // namespace
