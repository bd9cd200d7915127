// The PAK driver over "PACK" and "SPAK" archives built byte by byte: name rules, lookups,
// refusals, and mounting through the registered detector.

#include "qz/vfs/arc/q1pak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "arctest.h"

namespace {

using namespace qz;
using namespace arctest;
using namespace std::string_literals;

// One record of the directory to build. The overrides are 64-bit so that -1 can mean "not set"
// while every 32-bit value, 0xFFFFFFFF included, can still be written into the record.
struct Member {
  std::string name;  // padded with zeros to the record's name field
  std::string data;
  int64_t ofs = -1;   // -1: where the data is placed
  int64_t size = -1;  // -1: the data's length
};

// Besides the signature, `spak` selects the width of the name field. An empty override leaves the
// header describing the directory as it was really built, while a set one changes only the header,
// never the bytes that follow.
struct Layout {
  bool spak = false;
  std::optional<uint32_t> dirOfs, dirSize;  // overrides of the header's fields
};


// The header, every member's data, then the directory.
Bytes pakArchive(const std::vector<Member> &members, Layout lay = {}) {
  // Two 32-bit fields follow the name, so a record takes 56 + 8 = 64 bytes in a PACK file and 120
  // + 8 = 128 in a SPAK file.
  const size_t nameField = lay.spak ? 120 : 56;
  Bytes data;
  std::vector<uint32_t> at;
  for (const auto &m : members) {
    // Taken before the data is appended, so it is the member's first byte counted from the file's
    // start; 12 is the header's length. Members "alpha" and "be" land at 12 and 17.
    at.push_back(static_cast<uint32_t>(12 + data.size()));
    data.insert(data.end(), m.data.begin(), m.data.end());
  }
  Bytes dir;
  for (size_t i = 0; i < members.size(); ++i) {
    std::string n = members[i].name;
    // Pads a short name and cuts a long one. A name that fills the field gets no terminating zero,
    // which the whole-field cases of NameRules depend on.
    n.resize(nameField, '\0');
    dir.insert(dir.end(), n.begin(), n.end());
    // An override makes the record lie about its member; the data stays where it was placed.
    put32(dir, members[i].ofs >= 0 ? static_cast<uint32_t>(members[i].ofs) : at[i]);
    put32(dir, static_cast<uint32_t>(members[i].size >= 0 ? members[i].size
                                                           : static_cast<int64_t>(members[i].data.size())));
  }
  Bytes out;
  for (char c : std::string(lay.spak ? "SPAK" : "PACK")) out.push_back(static_cast<uint8_t>(c));
  put32(out, lay.dirOfs.value_or(static_cast<uint32_t>(12 + data.size())));
  put32(out, lay.dirSize.value_or(static_cast<uint32_t>(dir.size())));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), dir.begin(), dir.end());
  return out;
}

// Each case stores one name in front of a plain member "end". A name may be rewritten or dropped,
// but "end" must be listed either way. Dropping is judged with the prefix included: an empty name
// under "pak/" still ends in a slash and goes, under "pak:" it stays as "pak:".
TEST(PakDriver, NameRules) {
  const std::string full56(56, 'n'), full120(120, 'w');
  struct Case {
    const char *what;
    std::string stored;
    const char *prefix;
    bool spak;
    std::string want;  // empty: not listed
  } cases[] = {
      {"backslashes", "maps\\e1m1.bsp", "", false, "maps/e1m1.bsp"},
      {"leading and doubled slashes", "//progs//player.mdl", "", false, "progs/player.mdl"},
      {"mixed separators", "\\/a\\\\b", "", false, "a/b"},
      {"case kept", "Sound/Hit.WAV", "", false, "Sound/Hit.WAV"},
      {"whole name field", full56, "", false, full56},
      {"whole SPAK name field", full120, "", true, full120},
      {"trailing slash", "maps/", "", false, ""},
      {"only slashes", "///", "", false, ""},
      {"slash after a prefix ending in one", "/gfx.wad", "pak/", false, "pak/gfx.wad"},
      {"slash after another prefix", "/gfx.wad", "pak:", false, "pak:/gfx.wad"},
      {"no name, empty prefix", "", "", false, ""},
      {"no name, prefix with slash", "", "pak/", false, ""},
      {"no name, other prefix", "", "pak:", false, "pak:"},
      {"high bytes kept", "\xC0\xE1", "", false, "\xC0\xE1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MemFile m = memFile(pakArchive({{c.stored, "data"}, {"end", "e"}}, {c.spak, {}, {}}));
    VFSDriverQ1Pak d(c.prefix, m.file);
    std::vector<std::string> want;
    if (!c.want.empty()) want.push_back(c.want);
    want.push_back(std::string(c.prefix) + "end");
    // The whole list is compared, so a dropped name may not leave an empty entry behind.
    EXPECT_EQ(entryNames(d), want);
    // Requested names are taken as cp1251, so only ASCII names are found by their own bytes.
    const bool ascii = std::all_of(c.want.begin(), c.want.end(), [](char ch) { return ch > 0; });
    if (!c.want.empty() && ascii) {
      EXPECT_EQ(textOf(d.tryOpen(c.want, false)), "data");
    }
  }
}

// The flag of a lookup asks for case to be ignored. Of several matching members the last in the
// directory wins, so "CASE" finds "lower". Backslashes are converted in stored names only, not in
// requested ones. The stored byte E1 is a KOI8 capital letter that cp1251 has at C0, with its
// small form at E0; hence E0 matches only when case is ignored.
TEST(PakDriver, Lookups) {
  MemFile m = memFile(pakArchive({{"maps/E1M1.bsp", "map"},
                                  {"dup.txt", "first"},
                                  {"Case", "upper"},
                                  {"dup.txt", "second"},
                                  {"case", "lower"},
                                  {"\xE1.lmp", "koi8"}}));
  VFSDriverQ1Pak d("", m.file);
  // Both "dup.txt" records remain entries, though a lookup by name reaches only the second.
  EXPECT_EQ(d.entryCount(), 6u);
  const Lookup cases[] = {
      {"maps/E1M1.bsp", false, "map"}, {"maps/e1m1.bsp", false, nullptr}, {"MAPS/e1m1.BSP", true, "map"},
      {"maps\\E1M1.bsp", true, nullptr}, {"dup.txt", false, "second"},    {"DUP.TXT", true, "second"},
      {"Case", false, "upper"},        {"case", false, "lower"},          {"CASE", true, "lower"},
      {"CASE", false, nullptr},        {"\xC0.lmp", false, "koi8"},       {"\xE0.lmp", true, "koi8"},
      {"\xE0.lmp", false, nullptr},    {"", true, nullptr},
  };
  expectLookups(d, cases);
}

TEST(PakDriver, Properties) {
  MemFile m = memFile(pakArchive({{"a", "alpha"}, {"b", "be"}}));
  VFSDriverQ1Pak d("", m.file);
  EXPECT_EQ(d.property(1, "arcname").text, "pak");
  EXPECT_EQ(d.property(1, "packed").tag, PropertyValue::Bool);
  EXPECT_FALSE(d.property(1, "packed").value.b);
  // The header's 12 bytes plus the 5 of "alpha", which comes first.
  EXPECT_EQ(d.property(1, "offset").value.l, 12 + 5);
  EXPECT_EQ(d.property(1, "size").value.l, 2);
  EXPECT_EQ(d.property(1, "pksize").value.l, 2);
  // Property names match by exact case, and an unknown one gives an empty value, not an error.
  for (const char *key : {"Arcname", "PACKED", "method", ""}) EXPECT_TRUE(d.property(0, key).empty()) << key;
  // One past the last entry.
  EXPECT_TRUE(d.property(2, "arcname").empty());
}

TEST(PakDriver, DirectoryRefusals) {
  const std::vector<Member> two = {{"a", "abc"}, {"b", "de"}};
  // Where the directory of `two` really starts. Its two records take 128 bytes, so the file ends
  // at 17 + 128 = 145, and an offset of 18 reaches one byte too far.
  const uint32_t dirAt = 12 + 5;
  Bytes truncated = pakArchive(two);
  truncated.resize(truncated.size() - 1);
  Bytes badSig = pakArchive(two);
  badSig[0] = 'Q';
  const ArchiveCase cases[] = {
      {"well formed", pakArchive(two), "(no error)"},
      {"well formed SPAK", pakArchive(two, {true, {}, {}}), "(no error)"},
      {"empty directory", pakArchive({{"a", "abc"}}, {false, 12, 0}), "(no error)"},
      // Even an archive of nothing but its header: its directory would start at the end.
      {"header alone", pakArchive({}), "invalid PAK file"},
      {"empty file", {}, "read error"},
      {"header cut short", Bytes{'P', 'A', 'C', 'K', 12, 0}, "read error"},
      {"wrong signature", badSig, "not a PAK file"},
      {"lower-case signature", [] { Bytes b = pakArchive({}); b[0] = 'p'; return b; }(), "not a PAK file"},
      {"directory size of 100", pakArchive(two, {false, {}, 100}), "invalid PAK file"},
      {"SPAK directory of PACK records", pakArchive(two, {true, {}, 64}), "invalid PAK file"},
      {"directory offset at the end", pakArchive({}, {false, 12, {}}), "invalid PAK file"},
      {"directory past the end", pakArchive(two, {false, dirAt + 1, {}}), "invalid PAK file"},
      {"empty directory at the start", pakArchive(two, {false, 0, 0}), "(no error)"},
      {"member past the end", pakArchive({{"a", "abc", -1, 200}}), "invalid archive directory"},
      {"empty member at the end", pakArchive({{"a", "", 12 + 64, 0}}), "(no error)"},
      {"one byte at the end", pakArchive({{"a", "", 12 + 64, 1}}), "invalid archive directory"},
      {"dropped name out of range", pakArchive({{"dir/", "", 12 + 64, 1}}), "invalid archive directory"},
      {"offset plus size past 32 bits", pakArchive({{"a", "", 0xFFFFFFFF, 2}}), "invalid archive directory"},
  };
  // A single member without data gives a file of 12 + 64 = 76 bytes: an empty member may start at
  // 76, one of a single byte may not. The bounds hold for records whose name is dropped as well,
  // and offset 0xFFFFFFFF with size 2 must not pass by wrapping to 1 in 32 bits.
  expectOpenErrors<VFSDriverQ1Pak>(cases);
  // A directory reaching over the end is refused by the header check before it is read.
  MemFile cut = memFile(truncated);
  EXPECT_EQ(openError<VFSDriverQ1Pak>(cut.file), "invalid PAK file");
  EXPECT_EQ(openError<VFSDriverQ1Pak>(fileTooBig()), "file too big");
}

TEST(PakDriver, MembersOutliveTheDriver) {
  EXPECT_EQ(textAfterClose<VFSDriverQ1Pak>(pakArchive({{"a", "alpha"}, {"b", "beta"}}), "a"), "alpha");
}

TEST(PakDetector, AcceptsOnlyPakFiles) {
  Q1PakDetector det;
  MemFile good = memFile(pakArchive({{"x", "1"}}, {true, {}, {}}));
  auto d = det.tryOpen(good.file, "q/");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->entry(0).name, "q/x");
  // The `s` suffix keeps the embedded zeros, where a plain literal would end at the first. The
  // third string has the right signature but a directory size of 100, which is no multiple of 64,
  // so the signature alone is not enough.
  const std::string others[] = {""s, "PAC"s, "PACK\x0C\0\0\0\x64\0\0\0"s, "PWAD\0\0\0\0\0\0\0\0"s,
                                "KenSilverman\0\0\0\0"s, "LTAR\x03\0\0\0"s};
  expectNotDetected(det, others);
}

// The member is stored with a backslash and a capital, and requested with a slash and other
// capitals, so the name conversion and the caseless lookup are both exercised through the mount.
TEST(PakDetector, StartupRegistersTheFormat) {
  expectStartupMounts(pakStartup, pakArchive({{"gfx\\Palette.lmp", "colours"}}), "id1.pak", "GFX/palette.lmp",
                      "colours");
}

TEST(PakDriver, DamagedArchivesFailWithTheSystemsExceptions) {
  // The names cover the rewriting and dropping paths too: a backslash with doubled slashes, an
  // empty name and a trailing slash.
  const Bytes good = pakArchive({{"a.txt", "alpha"}, {"\\dir//b", "beta beta"}, {"", "x"}, {"c/", ""}});
  mountDamagedCopies<VFSDriverQ1Pak>(good);
}

}  // namespace
