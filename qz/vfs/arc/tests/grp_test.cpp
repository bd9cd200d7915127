// The GRP driver over group files built byte by byte: names, lookups, offsets, refusals, and
// mounting through the registered detector.

#include "qz/vfs/arc/kengrp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arctest.h"

namespace {

using namespace qz;
using namespace arctest;
using namespace std::string_literals;

// Only name and size reach the directory. The format stores no offsets, so a reader has to add up
// the sizes of the members before it.
struct Member {
  std::string name;  // up to 12 bytes, padded with zeros
  std::string data;
  int64_t size = -1;  // -1: the data's length
};


// The header and directory, then every member's data back to back; `count` overrides the
// stored number of entries.
Bytes grpArchive(const std::vector<Member> &members, int64_t count = -1) {
  Bytes out;
  for (char c : std::string("KenSilverman")) out.push_back(static_cast<uint8_t>(c));
  // An override changes this field alone; the records and data that follow stay those of
  // `members`.
  put32(out, static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(members.size())));
  for (const auto &m : members) {
    std::string n = m.name;
    n.resize(12, '\0');
    out.insert(out.end(), n.begin(), n.end());
    // A size that differs from the data's length makes the directory claim more or less than the
    // file holds.
    put32(out, static_cast<uint32_t>(m.size >= 0 ? m.size : static_cast<int64_t>(m.data.size())));
  }
  for (const auto &m : members) out.insert(out.end(), m.data.begin(), m.data.end());
  return out;
}

TEST(GrpDriver, NamesAreFlatAndLowerCase) {
  // Both slashes become "^" and ASCII letters turn to lower case, while bytes above 0x7F stay as
  // they are. The 12-byte name fills its field without a NUL.
  MemFile m = memFile(grpArchive({{"Maps/E1.MAP", "map"},
                                  {"a\\b.TXT", "slash"},
                                  {"TWELVEBYTES1", "whole"},
                                  {"dup", "first"},
                                  {"\xC0\xE1.dat", "high"},
                                  {"dup", "second"}}));
  VFSDriverKenGrp d("", m.file);
  EXPECT_EQ(entryNames(d), (std::vector<std::string>{"maps^e1.map", "a^b.txt", "twelvebytes1", "dup",
                                                "\xC0\xE1.dat", "dup"}));
  // Names passed to a lookup are not translated: "maps/e1.map" finds nothing even when case is
  // ignored. "twelvebytes" shows that a mere beginning of a name does not match.
  const Lookup cases[] = {
      {"maps^e1.map", false, "map"}, {"MAPS^E1.MAP", true, "map"}, {"MAPS^E1.MAP", false, nullptr},
      {"maps/e1.map", true, nullptr}, {"a^b.txt", false, "slash"},   {"twelvebytes1", false, "whole"},
      {"dup", false, "second"},         {"DUP", true, "second"},       {"", true, nullptr},
      {"twelvebytes", true, nullptr},
  };
  expectLookups(d, cases);
}

TEST(GrpDriver, OffsetsFollowTheDirectory) {
  MemFile m = memFile(grpArchive({{"one", "1"}, {"empty", ""}, {"three", "333"}}));
  VFSDriverKenGrp d("grp/", m.file);
  // The 12-byte signature and the count take 16 bytes, as much as one record, so three records put
  // the first data byte at 4 * 16 = 64.
  const int64_t first = 16 * 4;
  // An empty member does not move the position, so "empty" and "three" both start at 65 and differ
  // only in size.
  const int64_t want[][2] = {{first, 1}, {first + 1, 0}, {first + 1, 3}};
  ASSERT_EQ(d.entryCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(d.entry(i).name);
    EXPECT_EQ(d.property(i, "offset").value.l, want[i][0]);
    EXPECT_EQ(d.property(i, "size").value.l, want[i][1]);
    EXPECT_EQ(d.property(i, "pksize").value.l, want[i][1]);
    EXPECT_EQ(d.entry(i).size, want[i][1]);
    EXPECT_EQ(d.property(i, "arcname").text, "grp");
    EXPECT_EQ(d.property(i, "packed").tag, PropertyValue::Bool);
    EXPECT_FALSE(d.property(i, "packed").value.b);
  }
  EXPECT_TRUE(d.property(3, "arcname").empty());
  EXPECT_TRUE(d.property(0, "ARCNAME").empty());
  EXPECT_EQ(textOf(d.tryOpen("grp/three", false)), "333");
  EXPECT_EQ(textOf(d.tryOpen("grp/empty", false)), "");
  // The prefix is part of the stored name, so leaving it out finds nothing.
  EXPECT_FALSE(d.tryOpen("three", true).isOpen());
}

TEST(GrpDriver, RecordWithoutANameStandsForThePrefix) {
  MemFile m = memFile(grpArchive({{"", "anon"}, {"kept", "k"}}));
  // Here the full name decides: with an empty record name it is the prefix itself. "" and "grp/"
  // are dropped as empty or ending in a slash, but "grp:" stays as an entry that can be opened.
  struct Case {
    const char *prefix;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"kept"}},
      {"grp/", {"grp/kept"}},
      {"grp:", {"grp:", "grp:kept"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.prefix);
    m.file.seek(0);  // the reader starts where the file stands
    VFSDriverKenGrp d(c.prefix, m.file);
    EXPECT_EQ(entryNames(d), c.want);
  }
  m.file.seek(0);
  VFSDriverKenGrp d("grp:", m.file);
  EXPECT_EQ(textOf(d.tryOpen("grp:", false)), "anon");
}

TEST(GrpDriver, DirectoryRefusals) {
  Bytes truncated = grpArchive({{"a", "aa"}, {"b", "bb"}});
  // That is byte 24, while the first record spans bytes 16 to 31, so the cut falls within its
  // name.
  truncated.resize(12 + 4 + 8);  // ends inside the first record
  Bytes badSig = grpArchive({{"a", "x"}});
  badSig[0] = 'k';
  // A count of 0x40000000 is refused outright, while 0x3FFFFFFF passes that check and fails only
  // when the missing directory is read. An empty file gives "read error" because the signature
  // cannot even be read.
  const ArchiveCase cases[] = {
      {"no entries", grpArchive({}), "(no error)"},
      {"no entries, nothing after the count", grpArchive({}, 0), "(no error)"},
      {"wrong signature", badSig, "not a KenGrp file"},
      {"empty file", {}, "read error"},
      {"count too large", grpArchive({{"a", "x"}}, 0x40000000), "invalid archive file"},
      {"count at the limit, no directory", grpArchive({}, 0x3FFFFFFF), "read error"},
      {"directory ends early", truncated, "read error"},
      {"member runs past the end", grpArchive({{"a", "abc", 4}}), "invalid archive directory"},
      {"empty member at the end", grpArchive({{"a", "abc"}, {"z", "", 0}}), "(no error)"},
      {"one byte past the end", grpArchive({{"a", "abc"}, {"z", "", 1}}), "invalid archive directory"},
      // The range is checked before an unnamed record is dropped.
      {"unnamed record past the end", grpArchive({{"", "", 1}}), "invalid archive directory"},
  };
  expectOpenErrors<VFSDriverKenGrp>(cases);
  EXPECT_EQ(openError<VFSDriverKenGrp>(fileTooBig()), "file too big");
}

TEST(GrpDriver, EmptyArchiveFindsNothing) {
  MemFile m = memFile(grpArchive({}));
  VFSDriverKenGrp d("", m.file);
  EXPECT_EQ(d.entryCount(), 0u);
  EXPECT_FALSE(d.tryOpen("a", true).isOpen());
  EXPECT_TRUE(d.entry(0).name.empty());
}

TEST(GrpDriver, ManyNamesStayFindable) {
  std::vector<Member> ms;
  // Names and contents both carry the number, so a lookup that lands on the wrong entry shows up
  // as the wrong text.
  for (int i = 0; i < 2000; ++i) ms.push_back({"f" + std::to_string(i), std::to_string(i)});
  MemFile m = memFile(grpArchive(ms));
  VFSDriverKenGrp d("", m.file);
  ASSERT_EQ(d.entryCount(), 2000u);
  // The capital F makes these lookups depend on ignoring case.
  for (int i = 0; i < 2000; i += 3) EXPECT_EQ(textOf(d.tryOpen("F" + std::to_string(i), true)), std::to_string(i));
}

TEST(GrpDriver, MembersOutliveTheDriver) {
  EXPECT_EQ(textAfterClose<VFSDriverKenGrp>(grpArchive({{"a", "alpha"}, {"b", "beta"}}), "b"), "beta");
}

TEST(GrpDetector, AcceptsOnlyGroupFiles) {
  MemFile good = memFile(grpArchive({{"a", "x"}}));
  KenGrpDetector det;
  auto d = det.tryOpen(good.file, "p/");
  // Has to be an ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(d);
  EXPECT_EQ(d->entry(0).name, "p/a");
  // The s suffix keeps the embedded NULs; plain literals would be cut at the first one. The
  // samples include a signature one byte short and one in the wrong case.
  const std::string others[] = {""s, "KenSilverma"s, "PK\x05\x06\0\0\0\0"s, "PWAD\0\0\0\0\0\0\0\0"s,
                                "PACK\0\0\0\0\0\0\0\0"s, "kensilverman\0\0\0\0"s};
  expectNotDetected(det, others);
  // The signature is right but the member claims 2 bytes and has 1. The driver's constructor
  // throws for such a directory, whereas the detector has to answer with nullptr.
  MemFile bad = memFile(grpArchive({{"a", "x", 2}}));
  EXPECT_EQ(det.tryOpen(bad.file, ""), nullptr);
}

TEST(GrpDetector, StartupRegistersTheFormat) {
  // The stored name and the requested one differ in case, so the mounted archive must be searched
  // without regard to it.
  expectStartupMounts(grpStartup, grpArchive({{"Stage1.MAP", "level one"}}), "game.grp", "STAGE1.map", "level one");
}

TEST(GrpDriver, DamagedArchivesFailWithTheSystemsExceptions) {
  // The sample mixes a plain name, one with a slash, an unnamed record and an empty member, so
  // damage can hit each of these paths.
  const Bytes good = grpArchive({{"a.txt", "alpha"}, {"Dir/B", "beta beta"}, {"", "x"}, {"c", ""}});
  mountDamagedCopies<VFSDriverKenGrp>(good);
}

}  // namespace
