// Shrink (ZIP method 1) over LZW code sequences written here by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arctest.h"
#include "qz/vfs/arc/zipmethods.h"

namespace {

using namespace qz;
using namespace arctest;

// One code: its value and its width in bits.
struct Code {
  unsigned value, width;
};

// Codes packed least significant bit first.
Bytes pack(const std::vector<Code> &codes) {
  Bytes out;
  unsigned n = 0;
  for (const Code &c : codes)
    for (unsigned i = 0; i < c.width; ++i, ++n) {
      if (n % 8 == 0) out.push_back(0);
      out.back() = static_cast<uint8_t>(out.back() | ((c.value >> i) & 1) << (n % 8));
    }
  return out;
}

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

VFile openShrunk(const MemFile &m, int64_t size) {
  return openZipLegacyMember("shrunk", m.file, 3, m.file.size() - 3, size, 1, 0);
}
MemFile shrunkFile(const std::vector<Code> &codes) {
  Bytes f{1, 2, 3};
  Bytes p = pack(codes);
  f.insert(f.end(), p.begin(), p.end());
  return memFile(f);
}

TEST(Deshrinker, DecodesCodeSequences) {
  struct Case {
    const char *name;
    std::vector<Code> codes;
    std::string plain;
  } cases[] = {
      {"one code makes a member of one byte", {{65, 9}}, "A"},
      {"the code being defined repeats the previous string", {{65, 9}, {257, 9}}, "AAA"},
      {"strings of earlier codes", {{65, 9}, {66, 9}, {257, 9}, {259, 9}}, "ABABABA"},
      {"256 then 1 widens the codes", {{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}}, "ABAB"},
      {"256 then another value changes nothing", {{65, 9}, {256, 9}, {7, 9}, {66, 9}}, "AB"},
      // 257 "AB" and 258 "BC" are nobody's prefix: freed, then filled again from 257.
      {"partial clear frees the leaves",
       {{65, 9}, {66, 9}, {67, 9}, {256, 9}, {2, 9}, {68, 9}, {257, 9}, {258, 9}},
       "ABCDCDDC"},
      // 257 "AB" is the prefix of 259 "ABC": it stays; 258 and 259 are freed and 258 becomes "CA".
      {"partial clear keeps prefixes",
       {{65, 9}, {66, 9}, {257, 9}, {67, 9}, {256, 9}, {2, 9}, {257, 9}, {258, 9}},
       "ABABCABCA"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m = shrunkFile(c.codes);
    VFile f = openShrunk(m, static_cast<int64_t>(c.plain.size()));
    EXPECT_EQ(readAll(f, 1), bytesOf(c.plain));
    f.seek(0);
    EXPECT_EQ(readAll(f), bytesOf(c.plain));
  }
}

TEST(Deshrinker, GrowsToThirteenBitCodes) {
  // Each code is the one being defined, so each string is one byte longer than the last.
  std::vector<Code> codes{{65, 9}};
  Bytes plain{'A'};
  unsigned width = 9;
  for (unsigned code = 257; code < 4200; ++code) {
    if (code == (1u << width)) {
      codes.push_back({256, width});
      codes.push_back({1, width});
      ++width;
    }
    codes.push_back({code, width});
    plain.insert(plain.end(), code - 255, 'A');
  }
  ASSERT_EQ(width, 13u);
  MemFile m = shrunkFile(codes);
  VFile f = openShrunk(m, static_cast<int64_t>(plain.size()));
  EXPECT_EQ(readAll(f), plain);
  f.seek(static_cast<int64_t>(plain.size()) - 10);
  EXPECT_EQ(readAll(f), Bytes(10, 'A'));
}

TEST(Deshrinker, MemberOfSizeZeroReadsNothing) {
  MemFile m = shrunkFile({});
  EXPECT_TRUE(readAll(openShrunk(m, 0)).empty());
}

TEST(Deshrinker, RefusesDamagedData) {
  std::vector<Code> tooWide{{65, 9}};
  for (unsigned w = 9; w <= 13; ++w) tooWide.insert(tooWide.end(), {{256, w}, {1, w}});
  // No partial clear: the table fills after 7935 new codes.
  std::vector<Code> full(1 + 7935 + 1, Code{65, 9});
  struct Case {
    const char *name;
    std::vector<Code> codes;
    std::string error;
  } cases[] = {
      {"codes wider than 13 bits", tooWide, "read error <- invalid shrink code size"},
      {"a string built on a code never defined", {{300, 9}, {65, 9}, {257, 9}}, "read error <- invalid shrink code"},
      {"the packed data ends before the member", {{65, 9}, {66, 9}}, "read error <- unexpected EOF"},
      {"no free code left", full, "read error <- shrink code table full"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m = shrunkFile(c.codes);
    VFile f = openShrunk(m, 10000);
    EXPECT_EQ(errorOf([&] { readAll(f); }), c.error);
  }
}

}  // namespace

namespace {

// Every byte of a valid member damaged in turn: decoded, or refused with the decoder's messages.
TEST(Deshrinker, DamagedBytesDecodeOrFailCleanly) {
  const std::vector<Code> codes{{65, 9},  {66, 9},  {257, 9}, {67, 9}, {256, 9}, {2, 9}, {257, 9},
                                {258, 9}, {256, 9}, {1, 9},   {259, 10}, {66, 10}, {300, 10}};
  const Bytes packed = pack(codes);
  for (size_t at = 0; at < packed.size(); ++at) {
    for (uint8_t flip : {0x01, 0xFF, 0x80}) {
      Bytes f{1, 2, 3};
      f.insert(f.end(), packed.begin(), packed.end());
      f[3 + at] ^= flip;
      MemFile m = memFile(f);
      const std::string e = errorOf([&] { readAll(openShrunk(m, 15)); });
      EXPECT_TRUE(e == "(no error)" || e == "read error <- unexpected EOF" || e == "read error <- invalid shrink code" ||
                  e == "read error <- invalid shrink code size")
          << "byte " << at << ": " << e;
    }
  }
}

}  // namespace
