// The code-page tables against the C library's own converters, the case-insensitive compare,
// and the name hash against published MurmurHash3 results.

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <vector>

#include "qz/vfs/koi8.h"
#include "qz/vfs/util.h"

using namespace qz;

namespace {

// One byte through iconv; nothing when the target code page lacks the character.
std::optional<uint8_t> iconvByte(const char *from, const char *to, uint8_t b) {
  // iconv_open takes the target first and the source second.
  iconv_t cd = iconv_open(to, from);
  // A missing converter gives the same empty result as a missing character, so callers check
  // haveIconv first.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(b)};
  char out[8];
  char *ip = in, *op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // A result of more than one byte also counts as no match, since a table entry holds a single
  // byte.
  if (r == static_cast<size_t>(-1) || op - out != 1) return std::nullopt;
  return static_cast<uint8_t>(out[0]);
}

bool haveIconv(const char *from) {
  iconv_t cd = iconv_open("KOI8-U", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

TEST(CodePages, ConversionTablesFollowThePublishedCodePages) {
  struct Page {
    const char *name;
    const uint8_t *table;
    // How many of the 256 bytes have no KOI8-U character. Checking the number keeps a converter
    // that fails too often from passing unnoticed, as each failure would otherwise just expect
    // '?'.
    int missing;
  } pages[] = {{"CP866", koi8FromCp866, 12}, {"CP1251", koi8FromCp1251, 50}};
  for (auto &p : pages) {
    if (!haveIconv(p.name)) GTEST_SKIP() << "no iconv converter for " << p.name;
    int missing = 0;
    for (int b = 0; b < 256; ++b) {
      auto want = iconvByte(p.name, "KOI8-U", static_cast<uint8_t>(b));
      if (!want) {
        ++missing;
        EXPECT_EQ(p.table[b], '?') << p.name << " byte " << b;
      } else {
        EXPECT_EQ(p.table[b], *want) << p.name << " byte " << b;
      }
    }
    EXPECT_EQ(missing, p.missing) << p.name;
  }
}

TEST(CodePages, KnownMappings) {
  struct Case {
    const uint8_t *table;
    uint8_t in, out;
  } cases[] = {
      {koi8FromCp1251, 0xC0, 0xE1}, {koi8FromCp1251, 0xE0, 0xC1}, {koi8FromCp1251, 0xA8, 0xB3},
      {koi8FromCp1251, 0xB8, 0xA3}, {koi8FromCp1251, 0xA0, 0x9A}, {koi8FromCp1251, 0x98, 0x3F},
      {koi8FromCp866, 0x80, 0xE1},  {koi8FromCp866, 0xF0, 0xB3},  {koi8FromCp866, 0xF2, 0xB4},
      {koi8FromCp866, 0xFF, 0x9A},  {koi8FromCp866, 0xB6, 0x3F},  {koi8FromCp866, 'A', 'A'},
  };
  for (auto &c : cases) EXPECT_EQ(c.table[c.in], c.out) << int(c.in);
}

TEST(CodePages, LowerCaseIsUnicodeLowerCaseOfKoi8u) {
  // Lower case through UCS-4: KOI8-U -> code point -> towlower-free check by the known ranges of
  // the Cyrillic block (U+0410..U+042F -> +0x20, U+0400..U+040F -> +0x50, U+0490 -> U+0491).
  if (!haveIconv("UCS-4LE")) GTEST_SKIP();
  // Gives the code point of one KOI8-U byte. UCS-4LE puts the lowest byte first, and the top byte
  // is widened to uint32_t before its shift so that it cannot run into the sign bit of an int.
  auto toCp = [](uint8_t b) -> uint32_t {
    iconv_t cd = iconv_open("UCS-4LE", "KOI8-U");
    char in[1] = {static_cast<char>(b)};
    unsigned char out[4] = {};
    char *ip = in, *op = reinterpret_cast<char *>(out);
    size_t il = 1, ol = 4;
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
  };
  // Examples: U+0410 becomes U+0430, U+0401 becomes U+0451, and U+0490 becomes U+0491. Anything
  // else stays as it is.
  auto lower = [](uint32_t c) -> uint32_t {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x490) return 0x491;
    return c;
  };
  for (int b = 0; b < 256; ++b) {
    uint32_t cp = toCp(static_cast<uint8_t>(b));
    // Both sides are compared as code points. Byte 0xE1 is U+0410; the table should turn it into
    // 0xC1, which is U+0430.
    EXPECT_EQ(toCp(koi8LowerTable[b]), lower(cp)) << "byte " << b;
  }
}

TEST(Koi8StrEquCI, Cases) {
  // "[" and "{" differ by 0x20 just as "A" and "a" do, and so do 0x80 and 0xA0, but they are not
  // letters and must stay different. 0xB3 and 0xA3 are a letter pair only 0x10 apart, so no single
  // bit can fold every letter.
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"ABC", "abc", true},   {"\xE1", "\xC1", true},  {"abc", "abcd", false}, {"\xC0", "\xE0", true},
      {"\x80", "\xA0", false}, {"\xB3", "\xA3", true}, {"", "", true},         {"a\xBDz", "A\xADZ", true},
      {"[", "{", false},
  };
  for (auto &c : cases) EXPECT_EQ(koi8StrEquCI(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Murmur3, PublishedVectors) {
  // Data with zero bytes is built with an explicit length, because a plain literal would end at
  // the first one. Lengths 0 to 4 cover an empty input, each size of tail after the last 4-byte
  // block, and one full block.
  struct Case {
    std::string data;
    uint32_t seed, hash;
  } cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string("\0", 1), 0, 0x514E28B7},
      {std::string("\0\0", 2), 0, 0x30F4C306},
      {std::string("\0\0\0", 3), 0, 0x85F0B427},
      {std::string("\0\0\0\0", 4), 0, 0x2362F9DE},
      {"\xFF\xFF\xFF\xFF", 0, 0x76293B50},
      {"\x21", 0, 0x72661CF4},
      {"\x21\x43", 0, 0xA0F7B07A},
      {"\x21\x43\x65", 0, 0x7E4A8634},
      {"\x21\x43\x65\x87", 0, 0xF55B516B},
      {"\x21\x43\x65\x87", 0x5082EDEE, 0x2362F9DE},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"aa", 0x9747B28C, 0x5D211726},
      {"aaa", 0x9747B28C, 0x283E0130},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"ab", 0x9747B28C, 0x74875592},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
  };
  for (auto &c : cases) {
    EXPECT_EQ(murmur3Hash(c.seed, c.data), c.hash) << c.data.size() << " bytes, seed " << c.seed;
    // The same bytes as any other range give the same.
    std::vector<uint8_t> same(c.data.begin(), c.data.end());
    // Where char is signed, bytes from 0x80 up are negative in a string but positive in this
    // vector. Equal hashes show that they are not sign-extended, as with the FF FF FF FF row.
    EXPECT_EQ(murmur3Hash(c.seed, same), c.hash);
  }
}

}  // namespace
