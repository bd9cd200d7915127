/*
 * Checks the CRC, the LZMA member payload, whole archives and the generated C++ array. Archives
 * made by buildZip are taken apart by the ziptest reader, whose directory fields and unpacked
 * bytes are compared with the members that went in. A small dictionary size of 1 << 16 is used
 * throughout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tools/tests/ziputil.h"
#include "tools/zip.h"

using namespace datac;

TEST(Crc32, KnownValues) {
  const char* s = "123456789";
  // 0xCBF43926 is the usual check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(s), strlen(s)), 0xCBF43926u);
  EXPECT_EQ(crc32(nullptr, 0), 0u);
  // Running on across two calls gives the same as one call.
  const uint32_t part = crc32(reinterpret_cast<const uint8_t*>(s), 4);
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(s) + 4, 5, part), 0xCBF43926u);
}

TEST(ZipLzma, HeaderAndProperties) {
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) ^ (i >> 3));
  const std::vector<uint8_t> p = zipLzmaPayload(data, 1u << 16);
  ASSERT_GT(p.size(), 9u);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[1], 15);
  EXPECT_EQ(p[2], 5);
  EXPECT_EQ(p[3], 0);
  // The byte packs the three settings as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93.
  // The next four bytes are the dictionary size, low byte first.
  EXPECT_EQ(p[4], 93);  // lc 3, lp 0, pb 2
  EXPECT_EQ(p[5] | (p[6] << 8) | (p[7] << 16) | (p[8] << 24), 1 << 16);
}

TEST(Zip, MembersRoundTripWithTheirMethodsAndCrcs) {
  std::vector<ZipMember> members(4);
  members[0] = {"BACK1.SMB", std::vector<uint8_t>(33280, 0x55), false};
  members[1] = {"BULLET.SPR", {1, 8, 0, 1, 2, 3, 4, 5}, true};
  members[2] = {"mus/bgm1.psgf", {}, false};  // an empty member still decodes to nothing
  members[3] = {"title.png", std::vector<uint8_t>(3000), true};
  for (size_t i = 0; i < members[3].data.size(); ++i) members[3].data[i] = static_cast<uint8_t>(i * 31);
  const std::vector<uint8_t> zip = buildZip(members, 1u << 16);
  const std::vector<ziptest::Entry> dir = ziptest::readDirectory(zip);
  ASSERT_EQ(dir.size(), 4u);
  for (size_t i = 0; i < dir.size(); ++i) {
    EXPECT_EQ(dir[i].name, members[i].name);
    EXPECT_EQ(dir[i].method, members[i].stored ? 0u : 14u);
    EXPECT_EQ(dir[i].versionNeeded, members[i].stored ? 20u : 63u);
    // For an LZMA member, flag bit 1 would announce an end marker. With 0 a reader has to stop at
    // the unpacked size, which is how extract works.
    EXPECT_EQ(dir[i].flags, 0u);
    EXPECT_EQ(dir[i].unpacked, members[i].data.size());
    EXPECT_EQ(dir[i].crc, crc32(members[i].data.data(), members[i].data.size()));
    EXPECT_EQ(ziptest::extract(zip, dir[i]), members[i].data) << members[i].name;
  }
  EXPECT_EQ(dir[0].localOffset, 0u);
  // 33280 equal bytes must shrink to under 200, which shows that the member really is compressed.
  EXPECT_LT(dir[0].packed, 200u);
}

TEST(Zip, SameInputSameArchive) {
  std::vector<ZipMember> m = {{"a", std::vector<uint8_t>(100, 3), false}, {"b", {1, 2}, true}};
  // Nothing that changes between calls, such as the time of day, may get into the archive.
  EXPECT_EQ(buildZip(m, 1u << 16), buildZip(m, 1u << 16));
}

TEST(Zip, CppSourceHoldsEveryByte) {
  const std::string s = cppArraySource({0, 255, 7});
  EXPECT_NE(s.find("#include \"data/builtinpak.h\""), std::string::npos);
  EXPECT_NE(s.find("builtinPakData[3] = {\n0,255,7,"), std::string::npos);
  EXPECT_NE(s.find("const std::size_t builtinPakSize = sizeof(builtinPakData);"), std::string::npos);
}
