// The LTAR driver over archives built byte by byte: member names from the name table,
// directory runs of file records, refusals of the unsupported variants, and mounting through
// the registered detector.

#include "qz/vfs/arc/feararch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arctest.h"

namespace {

using namespace qz;
using namespace arctest;
using namespace std::string_literals;


// Builds an LTAR archive in memory from a small description, so that a test can state a
// well-formed archive and then bend a single field. Calls to file() and dir() append records and
// put their names in one shared table; build() serialises the lot and can be called again after a
// change. Directories carry no list of members: each takes the next fileCount file records in
// order, so the order of the calls decides which directory a file belongs to.
struct Ltar {
  // An aggregate filled by position, so the order of its fields matters to the initialisers below.
  // An unset override means build() works the value out from data.
  struct File {
    uint32_t nameOfs;
    std::string data;
    std::optional<uint64_t> ofs, size, pksize;  // overrides
    uint32_t kind = 0;
  };
  struct Dir {
    uint32_t nameOfs, fileCount;
  };

  std::string sig = "LTAR";
  uint32_t version = 3;
  std::string names;
  std::vector<File> files;
  std::vector<Dir> dirs;
  // These change only what the header claims. The records actually written still follow the
  // vectors, which is how a test makes the two disagree.
  std::optional<uint32_t> namesSize, dirCount, fileCount;  // header overrides

  // The name's offset in the table.
  uint32_t name(const std::string &n) {
    // Taken before the append, so it is the start of this name. With "f", "g" and "d" added in
    // turn the offsets are 0, 2 and 4, as each name also stores its NUL.
    const auto at = static_cast<uint32_t>(names.size());
    names += n;
    names.push_back('\0');
    return at;
  }
  // The reference is for setting an override at once; the next file added may reallocate the
  // vector and leave it dangling.
  File &file(const std::string &n, const std::string &data) {
    files.push_back({name(n), data, {}, {}, {}, 0});
    return files.back();
  }
  void dir(const std::string &n, uint32_t count) { dirs.push_back({name(n), count}); }

  // Header, name table, file records, directory records, then the data.
  Bytes build() const {
    Bytes out(sig.begin(), sig.end());
    put32(out, version);
    put32(out, namesSize.value_or(static_cast<uint32_t>(names.size())));
    put32(out, dirCount.value_or(static_cast<uint32_t>(dirs.size())));
    put32(out, fileCount.value_or(static_cast<uint32_t>(files.size())));
    // The signature and four 32-bit fields take 20 bytes, so this adds 28 filler bytes up to the
    // fixed 48-byte header.
    out.resize(48, 0xEE);  // the ignored fields
    out.insert(out.end(), names.begin(), names.end());
    // A file record is 4 + 8 + 8 + 8 + 4 = 32 bytes and a directory record four 32-bit words, so
    // this is where the first file's data will land.
    uint64_t dataAt = out.size() + 32 * files.size() + 16 * dirs.size();
    for (const File &f : files) {
      put32(out, f.nameOfs);
      put64(out, f.ofs.value_or(dataAt));
      // Falls back on the size override before the real length, so that overriding size alone
      // keeps both sizes equal and the record does not count as packed.
      put64(out, f.pksize.value_or(f.size.value_or(f.data.size())));
      put64(out, f.size.value_or(f.data.size()));
      put32(out, f.kind);
      // Advances by the bytes really written, so an override in one record does not shift the
      // offsets of those after it.
      dataAt += f.data.size();
    }
    for (const Dir &d : dirs) {
      put32(out, d.nameOfs);
      put32(out, 0x11111111);
      put32(out, 0x22222222);
      put32(out, d.fileCount);
    }
    for (const File &f : files) out.insert(out.end(), f.data.begin(), f.data.end());
    return out;
  }
};

// Backslashes become slashes, and slashes at either end of a file or directory name are dropped. A
// file left without a name is not listed but still uses up a place in its directory's run, and a
// directory without a usable name adds no path.
TEST(LtarDriver, MemberNames) {
  Ltar a;
  a.file("Top.txt", "top");
  a.file("", "unnamed");
  a.file("///", "slashes");
  a.file("\\Mixed\\X.ltb", "x");
  a.file("y/", "y");
  a.file("//z//", "z");
  a.files.push_back({0xFFFF, "beyond the table", {}, {}, {}, 0});
  a.file("after", "inside an empty dir");
  a.file("orphan", "no directory covers it");
  a.dir("", 3);                  // Top.txt and the two nameless ones
  a.dir("Models\\Chars", 2);     // X.ltb, y
  a.dir("/tex/", 2);             // z and the name beyond the table
  a.dir("unused", 0);
  a.dirs.push_back({0xFFFF, 1});  // a directory named beyond the table
  MemFile m = memFile(a.build());
  struct Case {
    const char *prefix;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"Top.txt", "Models/Chars/Mixed/X.ltb", "Models/Chars/y", "tex/z", "after"}},
      {"fear/", {"fear/Top.txt", "fear/Models/Chars/Mixed/X.ltb", "fear/Models/Chars/y", "fear/tex/z", "fear/after"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.prefix);
    VFSDriverFearArch d(c.prefix, m.file);
    EXPECT_EQ(entryNames(d), c.want);
  }
  VFSDriverFearArch d("", m.file);
  EXPECT_EQ(textOf(d.tryOpen("Models/Chars/Mixed/X.ltb", false)), "x");
  EXPECT_EQ(textOf(d.tryOpen("tex/z", false)), "z");
  EXPECT_EQ(textOf(d.tryOpen("after", false)), "inside an empty dir");
  EXPECT_FALSE(d.tryOpen("orphan", true).isOpen());
}

// When several members match, the last one wins, both for exact duplicates and when case is
// ignored. A lookup needs the full path, and backslashes in it are not converted.
TEST(LtarDriver, LookupsKeepLetterCase) {
  Ltar a;
  a.file("Sound.WAV", "first");
  a.file("Sound.WAV", "second");
  a.file("sound.wav", "lower");
  a.dir("Snd", 3);
  MemFile m = memFile(a.build());
  VFSDriverFearArch d("", m.file);
  const Lookup cases[] = {
      {"Snd/Sound.WAV", false, "second"}, {"Snd/sound.wav", false, "lower"}, {"SND/SOUND.WAV", true, "lower"},
      {"snd/Sound.WAV", false, nullptr},  {"Sound.WAV", true, nullptr},      {"Snd\\Sound.WAV", true, nullptr},
  };
  expectLookups(d, cases);
}

TEST(LtarDriver, MembersAndProperties) {
  Ltar a;
  a.file("a", "alpha");
  a.file("b", "beta");
  a.file("past", "").ofs = 100000;
  a.file("overlong", "").size = 1000;
  a.dir("d", 4);
  Bytes b = a.build();
  // The data is "alpha" and "beta", 5 + 4 = 9 bytes, as the other two members are empty.
  const int64_t dataAt = static_cast<int64_t>(b.size()) - 9;
  a.files[3].ofs = static_cast<uint64_t>(dataAt + 5);  // "beta" and then the archive's end
  // The offset could only be computed from a finished archive; setting it changes no lengths, so
  // the second build has the same layout.
  b = a.build();
  MemFile m = memFile(b);
  VFSDriverFearArch d("", m.file);
  ASSERT_EQ(d.entryCount(), 4u);
  EXPECT_EQ(d.property(1, "arcname").text, "arch00");
  EXPECT_FALSE(d.property(1, "packed").value.b);
  EXPECT_EQ(d.property(1, "offset").value.l, dataAt + 5);
  EXPECT_EQ(d.property(1, "size").value.l, 4);
  EXPECT_EQ(d.property(1, "pksize").value.l, 4);
  // Valid indexes are 0 to 3, so 4 is the first one past the end.
  EXPECT_TRUE(d.property(4, "size").empty());
  EXPECT_EQ(textOf(d.tryOpen("d/a", false)), "alpha");
  // Members are not checked against the archive's size: what lies past its end reads short.
  EXPECT_EQ(textOf(d.tryOpen("d/past", false)), "");
  EXPECT_EQ(d.entry(3).size, 1000);
  EXPECT_EQ(textOf(d.tryOpen("d/overlong", false)), "beta");
}

TEST(LtarDriver, ReadsFromTheStartWhereverTheFileStands) {
  Ltar a;
  a.file("x", "data");
  a.dir("", 1);
  MemFile m = memFile(a.build());
  // Reading from here would miss the signature, so the driver has to seek to the start itself.
  m.file.seek(7);
  VFSDriverFearArch d("", m.file);
  EXPECT_EQ(entryNames(d), std::vector<std::string>{"x"});
}

TEST(LtarDriver, Refusals) {
  auto with = [](auto change) {
    Ltar a;
    a.file("f", "data");
    a.file("g", "more");
    a.dir("d", 2);
    change(a);
    return a.build();
  };
  Bytes cutNames = with([](Ltar &) {});
  // The names take 6 bytes, "f", "g" and "d" with their NULs, and only 3 are left while the header
  // still says 6.
  cutNames.resize(48 + 3);
  // Cases with two faults pin the order of the checks, such as the name table before the file
  // count. With the file count lowered to 1, the second file record is read as a directory: its
  // fourth word is the low half of pksize, 4, which exceeds 1. With two directories claimed, only
  // the 8 data bytes remain for a 16-byte record.
  const ArchiveCase cases[] = {
      {"well formed", with([](Ltar &) {}), "(no error)"},
      {"compressed (LTAX)", with([](Ltar &a) { a.sig = "LTAX"; }), "compressed archives aren't supported"},
      {"compressed (XATL)", with([](Ltar &a) { a.sig = "XATL"; }), "compressed archives aren't supported"},
      {"big-endian", with([](Ltar &a) { a.sig = "RATL"; }), "big-endian archives aren't supported"},
      {"other signature", with([](Ltar &a) { a.sig = "ltar"; }), "invalid archive format"},
      {"empty file", {}, "read error"},
      {"version 2", with([](Ltar &a) { a.version = 2; }), "invalid archive version"},
      {"version 4", with([](Ltar &a) { a.version = 4; }), "invalid archive version"},
      {"header cut short", Bytes{'L', 'T', 'A', 'R', 3, 0, 0, 0, 0}, "read error"},
      {"name table too big", with([](Ltar &a) { a.namesSize = 0x10000000; a.fileCount = 0x08000000; }),
       "name section too big"},
      {"too many files", with([](Ltar &a) { a.fileCount = 0x08000000; a.dirCount = 0x08000000; }), "too many files"},
      {"too many directories", with([](Ltar &a) { a.dirCount = 0x08000000; }), "too many directories"},
      {"largest name table in a short file", with([](Ltar &a) { a.namesSize = 0x0FFFFFFF; }), "read error"},
      {"name table cut short", cutNames, "read error"},
      {"packed file", with([](Ltar &a) { a.files[1].pksize = 2; }), "packed files aren't supported yet"},
      {"packed before compressed", with([](Ltar &a) { a.files[0].pksize = 2; a.files[0].kind = 1; }),
       "packed files aren't supported yet"},
      {"compressed file", with([](Ltar &a) { a.files[1].kind = 9; }), "compressed files aren't supported yet"},
      {"directory owns more than all files", with([](Ltar &a) { a.dirs[0].fileCount = 3; }), "invalid dir record"},
      {"directories add up to more", with([](Ltar &a) { a.dir("e", 1); }), "invalid directory table"},
      {"directories add up exactly", with([](Ltar &a) { a.dirs[0].fileCount = 1; a.dir("e", 1); }), "(no error)"},
      {"more file records than the header says", with([](Ltar &a) { a.dirCount = 1; a.fileCount = 1; }),
       "invalid dir record"},
      {"directory records cut short", with([](Ltar &a) { a.dirCount = 2; }), "read error"},
  };
  expectOpenErrors<VFSDriverFearArch>(cases);
}

TEST(LtarDetector, AcceptsOnlyLtarFiles) {
  Ltar a;
  a.file("f", "data");
  a.dir("d", 1);
  MemFile good = memFile(a.build());
  FearArchDetector det;
  auto d = det.tryOpen(good.file, "p/");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->entry(0).name, "p/d/f");
  // The s suffix keeps the embedded NULs, which a plain literal would lose on conversion to a
  // string.
  const std::string others[] = {""s, "LTA"s, "LTAR\x02\0\0\0"s, "RATL\x03\0\0\0"s, "PACK\x0C\0\0\0\0\0\0\0"s,
                                "KenSilverman\0\0\0\0"s};
  expectNotDetected(det, others);
}

TEST(LtarDetector, StartupRegistersTheFormat) {
  Ltar a;
  a.file("Mission1.txt", "briefing");
  a.dir("Text", 1);
  // Asked for in lower case, although the archive stores Text/Mission1.txt.
  expectStartupMounts(ltarStartup, a.build(), "fear.arch00", "text/mission1.txt", "briefing");
}

TEST(LtarDriver, DamagedArchivesFailWithTheSystemsExceptions) {
  Ltar a;
  a.file("one", "1111");
  a.file("\\two\\", "22");
  a.file("three", "333");
  a.dir("first", 2);
  // The counts 2 + 1 match the three files, so the undamaged archive passes the directory checks.
  a.dir("", 1);
  const Bytes good = a.build();
  mountDamagedCopies<VFSDriverFearArch>(good);
}

}  // namespace
