// The ZIP driver over archives written by zip, 7z and Python's zipfile, over hand-made archives
// for the corners the tools never write, and through the file system's name lookup.

#include "qz/vfs/arc/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "arctest.h"
#include "qz/startup/startup.h"
#include "qz/vfs/decodeerror.h"

namespace {

using namespace qz;
using namespace arctest;

// Starting the engine and removing the fixtures are tied to the whole run, not to single tests, so
// the tests here can share the same fixture files and none of them may delete one.
class StartedVfs : public ::testing::Environment {
public:
  void SetUp() override {
    startEngine({.shell = false, .sound = false});
  }
  void TearDown() override { removeFixtures(); }
};
// The call sits in an initializer so that the environment is registered before the tests are run.
// GoogleTest owns the object from then on, so nothing here may delete it.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new StartedVfs);

std::string fx(const std::string &name) { return fixtures() + "/" + name; }

// A refused archive shows up as an exception from the constructor, so callers either wrap this in
// errorOf or let the throw fail the test.
std::unique_ptr<VFSDriverZip> mountPath(const std::string &path, const std::string &prefix = "") {
  return std::make_unique<VFSDriverZip>(prefix, VFile(path));
}

// Scans in entry order and compares the full listed name, prefix and case included. The -1 for an
// unknown name equals no expected method, so a missing member fails the comparison instead of
// passing as stored (0).
int methodOf(VFSDriverZip &d, const std::string &name) {
  for (uint32_t i = 0; i < d.entryCount(); ++i)
    if (d.entry(i).name == name) return d.property(i, "method").value.i;
  return -1;
}

// Checks each member against the file it was packed from, first in one pass and then after seeks.
// The method number is checked too, since a fixture packed with another method would still give
// equal bytes while testing the wrong decoder.
TEST(ZipRealTools, MembersReadBackAsTheOriginals) {
  struct Case {
    const char *archive;
    const char *member;
    int method;
    const char *original;
  } cases[] = {
      {"deflate.zip", "big.txt", 8, "big.txt"},         {"deflate.zip", "run.txt", 8, "run.txt"},
      {"deflate.zip", "sub/t.cfg", 8, "src/sub/t.cfg"}, {"stored.zip", "big.txt", 0, "big.txt"},
      {"stored.zip", "sub/t.cfg", 0, "src/sub/t.cfg"},  {"zip64stored.zip", "big.txt", 0, "big.txt"},
      {"zip64stored.zip", "t.cfg", 0, "t.cfg"},         {"zip64deflate.zip", "big.txt", 8, "big.txt"},
      {"streamed.zip", "-", 8, "big.txt"},              {"lzma_eos.zip", "big.txt", 14, "big.txt"},
      {"lzma_eos.zip", "run.txt", 14, "run.txt"},       {"lzma.zip", "big.txt", 14, "big.txt"},
      {"lzma.zip", "run.txt", 14, "run.txt"},           {"lzma.zip", "sub/t.cfg", 14, "src/sub/t.cfg"},
      {"lzma_lc8.zip", "big.txt", 14, "big.txt"},       {"lzma_lc8.zip", "run.txt", 14, "run.txt"},
      {"copy7z.zip", "big.txt", 0, "big.txt"},          {"pylzma.zip", "big.txt", 14, "big.txt"},
      {"pylzma.zip", "run.txt", 14, "run.txt"},         {"pylzma.zip", "t.cfg", 14, "t.cfg"},
  };
  // Keeps each archive mounted across its rows, so that several members are opened through the
  // same driver.
  std::map<std::string, std::unique_ptr<VFSDriverZip>> mounted;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.archive) + ":" + c.member);
    // The slot is null the first time an archive appears and is filled through this reference;
    // later rows of that archive find it set and skip the mount.
    auto &d = mounted[c.archive];
    if (!d) {
      // The right-hand side of << runs only on failure; it mounts again just to get the error text
      // into the message. The ASSERT form leaves the whole test, since the lines below dereference
      // d.
      ASSERT_NO_THROW(d = mountPath(fx(c.archive))) << errorOf([&] { mountPath(fx(c.archive)); });
    }
    EXPECT_EQ(methodOf(*d, c.member), c.method);
    Bytes want = readFile(fx(c.original));
    // With an empty original, an empty result from the decoder would count as a match.
    ASSERT_FALSE(want.empty());
    VFile f = d->tryOpen(c.member, false);
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(f.size(), static_cast<int64_t>(want.size()));
    EXPECT_EQ(readAll(f), want);
    // Back to the start (a restart for the decoders), then a few odd-sized reads.
    f.seek(0);
    EXPECT_EQ(readAll(f, 1000), want);
    // Forward seek, then a read there.
    f.seek(static_cast<int64_t>(want.size() / 2));
    Bytes part(100);
    auto got = rawRead(f, std::span<uint8_t>(part));
    // The read from the middle stops at the end of the member. A 151-byte original is sought to 75
    // and gives 76 bytes; one of 200 bytes or more gives the full 100.
    ASSERT_EQ(got.size(), std::min<size_t>(100, want.size() - want.size() / 2));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + static_cast<long>(want.size() / 2)));
  }
}

TEST(ZipRealTools, ByteByByteEqualsOneRead) {
  // Reads ending on every deflate block boundary and inside every LZMA chunk.
  for (const char *archive : {"deflate.zip", "lzma.zip", "pylzma.zip"}) {
    SCOPED_TRACE(archive);
    auto d = mountPath(fx(archive));
    VFile f = d->tryOpen("run.txt", false);
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(readAll(f, 1), readFile(fx("run.txt")));
  }
}

// The prefix is joined to each name as it stands, so the colon in "pak:" comes from the caller and
// not from the driver.
TEST(ZipRealTools, DirectoryListing) {
  auto d = mountPath(fx("deflate.zip"), "pak:");
  std::vector<std::string> names;
  for (uint32_t i = 0; i < d->entryCount(); ++i) names.push_back(d->entry(i).name);
  // The directory entry "sub/" is not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"pak:big.txt", "pak:run.txt", "pak:t.cfg", "pak:sub/t.cfg"}));
  EXPECT_EQ(d->entry(0).size, static_cast<int64_t>(readFile(fx("big.txt")).size()));
  EXPECT_EQ(d->property(0, "methodname").text, "deflate");
  EXPECT_EQ(d->property(0, "arcname").text, "zip");
  EXPECT_EQ(d->property(0, "packed").tag, PropertyValue::Bool);
  EXPECT_FALSE(d->property(0, "packed").value.b);
  EXPECT_LT(d->property(0, "pksize").value.l, d->property(0, "size").value.l);
  // The property holds the checksum in a signed field, so a CRC above 0x7FFFFFFF reads as negative
  // there. The cast brings back the unsigned value that zlib returns.
  EXPECT_EQ(static_cast<uint32_t>(d->property(0, "crc32").value.i),
            [&] {
              Bytes b = readFile(fx("big.txt"));
              return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
            }());
  // Property names are matched with their case: "size" exists, "Size" gives an empty value.
  EXPECT_TRUE(d->property(0, "Size").empty());
  // The index one past the last entry is answered with an empty property, and below with an empty
  // entry, not with an exception.
  EXPECT_TRUE(d->property(d->entryCount(), "size").empty());
  EXPECT_TRUE(d->entry(d->entryCount()).name.empty());
  auto l = mountPath(fx("lzma.zip"));
  EXPECT_EQ(l->property(0, "methodname").text, "lzma");
}

// Each broken archive is tried at three levels: the constructor names the exact cause, the
// detector turns it into a null result, and the mount call replaces it with one general message
// that names the archive.
TEST(ZipRealTools, RefusalsOfTheDirectoryReader) {
  struct Case {
    const char *archive;
    const char *error;
  } cases[] = {
      {"empty.zip", "corrupted archive"},
      {"bzip2.zip", "invalid method"},
      {"farend.zip", "no central dir end marker found"},
      {"rand.bin", "no central dir end marker found"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(errorOf([&] { mountPath(fx(c.archive)); }), c.error);
    // The detector answers "not this format"; mounting reports the pak error.
    EXPECT_EQ(ZipDetector().tryOpen(VFile(fx(c.archive)), ""), nullptr);
    EXPECT_EQ(errorOf([&] { vfsMountArchive(VFile(fx(c.archive)), c.archive, ""); }),
              std::string("can't open pak file '") + c.archive + "'");
  }
}

// A colon steps from an archive into its member, and it can be repeated: "a.zip:b.zip:c.cfg" opens
// b.zip inside a.zip and then c.cfg inside that. The gzip file needs no member part.
TEST(ZipRealTools, OpeningByName) {
  Bytes cfg = readFile(fx("t.cfg"));
  struct Case {
    std::string name;
    std::string original;
  } cases[] = {
      {fx("deflate.zip") + ":sub/t.cfg", "src/sub/t.cfg"},
      {fx("lzma.zip") + ":T.CFG", "t.cfg"},  // another letter case is found
      {fx("a.zip") + ":b.zip:c.cfg", "t.cfg"},
      {fx("a.zip") + ":docs/big.txt", "big.txt"},
      {fx("big.txt.gz"), "big.txt"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes got;
    // The result is assigned inside the macro, so got must be declared outside it. After a throw
    // it stays empty and the comparison below fails as well.
    EXPECT_NO_THROW(got = readAll(VFile(c.name))) << errorOf([&] { VFile x(c.name); });
    EXPECT_EQ(got, readFile(fx(c.original)));
  }
  // Through the name lookup the driver's own "invalid method" is not reported; the caller sees
  // only that the whole name can't be opened.
  EXPECT_EQ(errorOf([&] { VFile x(fx("bzip2.zip") + ":big.txt"); }), "can't open file '" + fx("bzip2.zip") + ":big.txt'");
}

TEST(ZipRealTools, Deflate64MembersFromSevenZip) {
  auto d = mountPath(fx("deflate64.zip"));
  ASSERT_EQ(d->entryCount(), 1u);
  EXPECT_EQ(methodOf(*d, "big.txt"), 9);
  EXPECT_EQ(d->property(0, "methodname").text, "deflate64");
  EXPECT_EQ(readAll(d->tryOpen("big.txt", false)), readFile(fx("big.txt")));
}

// Any exception type other than the two caught below escapes the test body, and GoogleTest reports
// that as a failure. That is how the test tells an orderly refusal from a stray error such as
// std::bad_alloc.
TEST(ZipRealTools, DamagedArchivesFailWithTheSystemsExceptions) {
  // Cuts and bit flips of real archives, through the directory reader and every member: each
  // either works or fails with a file-system or decoder exception (the sanitizer build also
  // checks that nothing is read outside its buffers).
  std::mt19937 rng(3);
  // One generator with a fixed seed serves all archives in turn, so the same damage comes back on
  // every run. Adding or reordering archives here changes the variants of those after it.
  for (const char *archive : {"deflate.zip", "lzma.zip", "pylzma.zip", "zip64stored.zip", "streamed.zip"}) {
    const Bytes good = readFile(fx(archive));
    ASSERT_FALSE(good.empty());
    // Variants 0 to 5 are cuts and 6 to 23 are bit flips.
    for (int k = 0; k < 24; ++k) {
      Bytes bad = good;
      if (k < 6) {
        // The remainder is below the full size, so the result is always shorter than the original,
        // and it may be empty.
        bad.resize(rng() % good.size());
      } else {
        // Flips one to three bits: k = 6 gives one, k = 7 two, k = 8 three.
        for (int flips = 1 + k % 3; flips-- > 0;) {
          // Mostly in the central directory and the end record, where one bit changes most.
          size_t back = rng() % (k % 2 ? good.size() : std::min<size_t>(good.size(), 400));
          // back counts from the last byte, so it stays inside the buffer: in 1000 bytes, back =
          // 399 hits index 600. Odd variants reach the whole file, even ones only the last 400
          // bytes. Two flips may cancel out, which does no harm because success is accepted too.
          bad[good.size() - 1 - back] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
      }
      SCOPED_TRACE(std::string(archive) + " variant " + std::to_string(k));
      MemFile m = memFile(bad);
      std::unique_ptr<VFSDriverZip> d;
      try {
        d = std::make_unique<VFSDriverZip>("", m.file);
      } catch (const VFSException &) {
        // A refused directory is a valid outcome, and there are no members left to try.
        continue;
      }
      for (uint32_t i = 0; i < d->entryCount(); ++i) {
        // The try block is inside the loop so that one broken member does not keep the others from
        // being read.
        try {
          VFile f = d->tryOpen(d->entry(i).name, false);
          if (!f.isOpen()) continue;
          Bytes head(5000);
          (void)rawRead(f, std::span<uint8_t>(head));
          // Going to the end and then back to offset 1 makes the decoders run forward over damaged
          // data and restart, on top of the plain read above.
          f.seek(0, 2);
          f.seek(1);
          (void)readAll(f, 7000);
        } catch (const VFSException &) {
        } catch (const DecodeError &) {
        }
      }
    }
  }
}

// ---- hand-made archives

uint32_t crcOf(const Bytes &b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }


// Writes archives field by field, so that tests can set what real tools never write.
struct ZipBuilder {
  // The local header and the central record repeat some values, and the pairs here let a test make
  // them disagree. Fields without a local twin either go into both, like size and the DOS time, or
  // exist only in the central record, like extAttr.
  struct Entry {
    std::string name;
    Bytes data;  // as stored (already packed)
    uint32_t size = 0;
    // method and flags go into the central record, localMethod and localFlags into the header in
    // front of the data.
    uint16_t method = 0, localMethod = 0, flags = 0, localFlags = 0;
    uint32_t crc = 0, localCrc = 0, extAttr = 0;
    uint16_t dosTime = 0, dosDate = 0;
    bool zip64All = false;     // the three central values as 0xFFFFFFFF, with or without the block
    bool zip64Block = true;
    // Zero means "use the real value", so neither override can be used to write a zero.
    uint64_t zip64Size = 0;    // overrides of the block's values
    uint64_t zip64Offset = 0;
    size_t zip64Keep = 24;     // bytes of the zip64 block's data that are written
  };
  std::vector<Entry> entries;
  // Adds the zip64 record and its locator and sets the end record's directory offset to
  // 0xFFFFFFFF. It is independent of zip64All, which changes single entries.
  bool zip64 = false;
  // Only the length is written and never any comment bytes, so a value above zero claims data past
  // the end of the file.
  uint16_t commentLength = 0;
  Bytes cdTail;  // records after the central headers (a digital signature)

  // Fills both headers with matching, correct values; tests then spoil single fields through the
  // returned reference. It points into the vector, so the next add may invalidate it: finish one
  // entry before adding another.
  Entry &add(const std::string &name, const Bytes &content, bool deflated = false) {
    Entry e;
    e.name = name;
    e.size = static_cast<uint32_t>(content.size());
    // Window bits of -15 ask zlib for raw deflate without its header and trailer, which is the
    // form ZIP stores. The CRC below is taken over the unpacked content.
    e.data = deflated ? zCompress(content, 9, -15) : content;
    e.method = e.localMethod = deflated ? 8 : 0;
    e.crc = e.localCrc = crcOf(content);
    entries.push_back(e);
    return entries.back();
  }

  // Writes the local headers with their data, then the directory, the optional zip64 records and
  // the end record. The directory is collected in its own buffer during the same pass, because
  // each of its records needs the offset of a local header already written.
  Bytes build() const {
    Bytes out, cd;
    for (const auto &e : entries) {
      // Must be taken before the header is appended, as the central record points at the header's
      // first byte.
      uint32_t ofs = static_cast<uint32_t>(out.size());
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, e.localFlags);
      put16(out, e.localMethod);
      put16(out, e.dosTime);
      put16(out, e.dosDate);
      put32(out, e.localCrc);
      // The local header keeps the real 32-bit sizes even when zip64All masks them in the central
      // record.
      put32(out, static_cast<uint32_t>(e.data.size()));
      put32(out, e.size);
      put16(out, static_cast<unsigned>(e.name.size()));
      put16(out, 0);
      out.insert(out.end(), e.name.begin(), e.name.end());
      out.insert(out.end(), e.data.begin(), e.data.end());
      Bytes extra;
      if (e.zip64All && e.zip64Block) {
        // The reader has to step over this block to reach the zip64 one. It takes 5 bytes, so a
        // full extra field is 5 + 4 + 24 = 33 bytes.
        put16(extra, 0x5455);  // some other block first
        put16(extra, 1);
        extra.push_back(0);
        put16(extra, 1);
        put16(extra, static_cast<unsigned>(e.zip64Keep));
        size_t blockStart = extra.size();
        // The unpacked size comes first here, while the central record has the packed size first.
        put64(extra, e.zip64Size ? e.zip64Size : e.size);
        put64(extra, e.data.size());
        put64(extra, e.zip64Offset ? e.zip64Offset : ofs);
        // Cuts the block to the length already written in its header. With zip64Keep = 12, the
        // unpacked size and half of the packed size remain.
        extra.resize(blockStart + e.zip64Keep);
      }
      put32(cd, 0x02014b50);
      put16(cd, 20);
      put16(cd, 20);
      put16(cd, e.flags);
      put16(cd, e.method);
      put16(cd, e.dosTime);
      put16(cd, e.dosDate);
      put32(cd, e.crc);
      put32(cd, e.zip64All ? 0xFFFFFFFF : static_cast<uint32_t>(e.data.size()));
      put32(cd, e.zip64All ? 0xFFFFFFFF : e.size);
      put16(cd, static_cast<unsigned>(e.name.size()));
      put16(cd, static_cast<unsigned>(extra.size()));
      put16(cd, 0);
      put16(cd, 0);
      put16(cd, 0);
      put32(cd, e.extAttr);
      put32(cd, e.zip64All ? 0xFFFFFFFF : ofs);
      cd.insert(cd.end(), e.name.begin(), e.name.end());
      cd.insert(cd.end(), extra.begin(), extra.end());
    }
    // Appended before the directory size is taken, so the tail counts as part of the directory.
    cd.insert(cd.end(), cdTail.begin(), cdTail.end());
    uint32_t cdOfs = static_cast<uint32_t>(out.size());
    out.insert(out.end(), cd.begin(), cd.end());
    if (zip64) {
      uint64_t recOfs = out.size();
      put32(out, 0x06064b50);
      // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44. With the 12 bytes up to
      // here the record is 56 long, and the tests that patch it rely on that.
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, entries.size());
      put64(out, entries.size());
      put64(out, cd.size());
      put64(out, cdOfs);
      put32(out, 0x07064b50);
      put32(out, 0);
      put64(out, recOfs);
      put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // A 16-bit field, enough for 65535 entries; the largest archive built here has 6000.
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<uint32_t>(cd.size()));
    put32(out, zip64 ? 0xFFFFFFFF : cdOfs);
    put16(out, commentLength);
    return out;
  }
};

std::vector<std::string> listing(VFSDriverZip &d) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < d.entryCount(); ++i) names.push_back(d.entry(i).name);
  return names;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Names are normalized at mounting: a leading slash and doubled slashes go, backslashes become
// slashes, and a NUL ends the name. Directories, encrypted and nameless entries are left out of
// the listing without failing the archive.
TEST(ZipHandMade, NamesAndSkippedEntries) {
  ZipBuilder b;
  b.add("/a//b.txt", text("one"));
  b.add("c\\d.txt", text("two"));
  // The explicit length keeps the NUL and the tail in the stored name; a plain literal would stop
  // at "nul" and test nothing.
  b.add(std::string("nul\0tail", 8), text("three"));
  // Dropped because a whole path component is "__MACOSX"; the next entry has one more letter and
  // stays.
  b.add("x/__MACOSX/y", text("mac"));
  b.add("x/__MACOSXY/y", text("kept"));
  b.add("docs/", {});
  // No trailing slash here, so only the DOS directory attribute 0x10 marks it as a directory.
  b.add("dosdir", {}).extAttr = 0x10;
  // Bit 0 of the flags marks an encrypted entry. It is set only in the central record, so that
  // alone is enough to skip it.
  b.add("secret", text("enc")).flags = 1;
  b.add("", text("nameless"));
  MemFile m = memFile(b.build());
  VFSDriverZip plain("", m.file);
  EXPECT_EQ(listing(plain), (std::vector<std::string>{"a/b.txt", "c/d.txt", "nul", "x/__MACOSXY/y"}));
  VFSDriverZip pak("pak:", m.file);
  EXPECT_EQ(listing(pak), (std::vector<std::string>{"pak:a/b.txt", "pak:c/d.txt", "pak:nul", "pak:x/__MACOSXY/y"}));
  EXPECT_EQ(readAll(pak.tryOpen("pak:a/b.txt", false)), text("one"));
  VFSDriverZip slash("dir/", m.file);
  EXPECT_EQ(slash.entry(0).name, "dir/a/b.txt");
  // Left-out entries can't be reached by name either, even with case ignored.
  EXPECT_FALSE(plain.tryOpen("", true).isOpen());
  EXPECT_FALSE(plain.tryOpen("secret", true).isOpen());
}

// All four entries stay listed, but a lookup gives the latest match. With case ignored, "CASE.TXT"
// matches both Case.txt and case.txt and gets the later one, "lower"; an exact lookup still tells
// them apart.
TEST(ZipHandMade, DuplicateAndCaseVariantNames) {
  ZipBuilder b;
  b.add("same.txt", text("first"));
  b.add("Case.txt", text("upper"));
  b.add("same.txt", text("second"));
  b.add("case.txt", text("lower"));
  MemFile m = memFile(b.build());
  VFSDriverZip d("", m.file);
  EXPECT_EQ(d.entryCount(), 4u);
  for (bool ic : {false, true}) EXPECT_EQ(readAll(d.tryOpen("same.txt", ic)), text("second"));
  EXPECT_EQ(readAll(d.tryOpen("Case.txt", false)), text("upper"));
  EXPECT_EQ(readAll(d.tryOpen("case.txt", false)), text("lower"));
  EXPECT_EQ(readAll(d.tryOpen("CASE.TXT", true)), text("lower"));
  EXPECT_FALSE(d.tryOpen("CASE.TXT", false).isOpen());
}

TEST(ZipHandMade, NamesFoldThroughKoi8) {
  // Stored names are KOI8-U; a requested name is taken as cp1251: 0xC0 and 0xE0 are the
  // cp1251 capital and small A, 0xE1 the KOI8-U capital A.
  ZipBuilder b;
  // The dot ends the hex escape; a hex digit right after \xE1 would be taken as part of it.
  b.add("\xE1.txt", text("cyrillic"));
  MemFile m = memFile(b.build());
  VFSDriverZip d("", m.file);
  EXPECT_EQ(readAll(d.tryOpen("\xC0.txt", false)), text("cyrillic"));
  EXPECT_EQ(readAll(d.tryOpen("\xE0.TXT", true)), text("cyrillic"));
  // The small letter converts to a different KOI8-U byte than the stored capital, so an exact
  // lookup must miss it.
  EXPECT_FALSE(d.tryOpen("\xE0.txt", false).isOpen());
}

TEST(ZipHandMade, MemberOpening) {
  Bytes content = text(std::string(5000, 'k') + "tail");
  ZipBuilder b;
  // The local CRC is compared with the central one at opening. The next two members show the
  // exceptions: a local CRC of zero, and flag bit 3, which says the values follow the data in a
  // descriptor.
  b.add("badcrc", content).localCrc = 12345;
  b.add("zerocrc", content).localCrc = 0;
  auto &dd = b.add("descriptor", content);
  dd.localCrc = 777;
  dd.localFlags = 8;
  // Central says stored, the local header deflate: opened as raw deflate by the local method.
  auto &mix = b.add("mixed", content, true);
  mix.method = 0;
  b.add("implode", content).localMethod = 6;
  b.add("method7", content).localMethod = 7;
  auto &lied = b.add("lied", content);  // local says stored but the central size is larger
  lied.method = 8;
  lied.localMethod = 0;
  // The member claims 105004 bytes while 5004 are stored. The expected result is those 5004, not
  // the bytes of whatever comes next in the archive.
  lied.size = static_cast<uint32_t>(content.size() + 100000);
  MemFile m = memFile(b.build());
  VFSDriverZip d("", m.file);
  EXPECT_EQ(errorOf([&] { d.tryOpen("badcrc", false); }), "invalid ZIP archive entry (crc)");
  EXPECT_EQ(readAll(d.tryOpen("zerocrc", false)), content);
  EXPECT_EQ(readAll(d.tryOpen("descriptor", false)), content);
  EXPECT_EQ(readAll(d.tryOpen("mixed", false)), content);
  // Stored bytes under the implode method reach the implode decoder, which refuses them.
  EXPECT_EQ(errorOf([&] { readAll(d.tryOpen("implode", false)); }), "invalid huffman tree");
  EXPECT_EQ(errorOf([&] { d.tryOpen("method7", false); }), "unsupported ZIP method");
  // A stored member never reads past its packed bytes.
  EXPECT_EQ(readAll(d.tryOpen("lied", false)), content);
}

TEST(ZipHandMade, DirectoryRefusals) {
  ZipBuilder ok;
  ok.add("a", text("x"));
  Bytes good = ok.build();

  ZipBuilder m12;
  m12.add("a", text("x"));
  // One unsupported method refuses the whole archive, though the first entry is fine; encrypted
  // entries, by contrast, are just skipped.
  m12.add("b", text("y")).method = 12;
  ZipBuilder comment;
  comment.add("a", text("x"));
  comment.commentLength = 5;
  Bytes multidisk = good;
  // The end record is the last 22 bytes, and its disk number is at offset 4.
  multidisk[multidisk.size() - 22 + 4] = 1;
  Bytes badSig = good;
  // The only central record is 46 fixed bytes plus a one-letter name. Here good has 101 bytes, so
  // cdPos is 101 - 22 - 47 = 32, right after the local header, name and data. Changing the entry
  // moves it.
  size_t cdPos = good.size() - 22 - (46 + 1);
  badSig[cdPos + 2] = 9;
  Bytes notPk = good;
  notPk[cdPos] = 'Q';
  Bytes disk = good;
  // Offset 34 of a central record is the number of the disk on which the member starts.
  disk[cdPos + 34] = 1;
  const ArchiveCase cases[] = {
      {"21 bytes", Bytes(21, 0), "file too small"},
      {"method 12", m12.build(), "invalid method"},
      {"comment past the end", comment.build(), "corrupted archive"},
      {"multidisk", multidisk, "multidisk archive"},
      {"unknown record", badSig, "unknown central directory entry"},
      {"not PK", notPk, "invalid central directory entry"},
      {"disk number", disk, "invalid central directory entry (disk number)"},
      {"end record only", Bytes(good.end() - 22, good.end()), "corrupted archive"},
      {"end record cut short", Bytes(good.begin(), good.end() - 1), "no central dir end marker found"},
  };
  expectOpenErrors<VFSDriverZip>(cases);
}

TEST(ZipHandMade, Zip64AndRecordRefusals) {
  Bytes content = text(std::string(300, 'z'));
  ZipBuilder b64;
  b64.zip64 = true;
  b64.add("a", content).zip64All = true;
  const Bytes good = b64.build();
  // Counted back from the end: 22 bytes of end record, 20 of locator, 56 of zip64 record. Here rec
  // is 411 and loc 467, so a record claimed at 412 would end at 468, inside the locator.
  const size_t loc = good.size() - 22 - 20, rec = loc - 56;
  // Overwrites bytes in a fresh copy and never grows it, so every case has one change and the
  // patch must fit before the end.
  auto patched = [&](size_t at, const Bytes &bytes) {
    Bytes out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(at));
    return out;
  };
  auto le64 = [](uint64_t v) {
    Bytes b;
    put64(b, v);
    return b;
  };
  uint64_t cdSize = 0;
  // Reads the little-endian directory size from its highest byte down. It is 46 + 1 + 33 = 80 and
  // the directory starts at 331, so a size of 81 would end at 412, one byte into the record.
  for (int i = 7; i >= 0; --i) cdSize = cdSize << 8 | good[rec + 40 + static_cast<size_t>(i)];
  // zip64 blocks shorter than the header's 0xFFFFFFFF fields ask for.
  auto shortBlock = [&](size_t keep) {
    ZipBuilder b;
    b.zip64 = true;
    auto &e = b.add("a", content);
    e.zip64All = true;
    e.zip64Keep = keep;
    return b.build();
  };
  ZipBuilder sigOk, sigLong;
  sigOk.add("a", content);
  sigLong.add("a", content);
  // The length field says 3 and three bytes follow. In sigLong it says 4 with the same three
  // bytes, so that record runs one byte past the directory.
  sigOk.cdTail = {'P', 'K', 5, 5, 3, 0, 1, 2, 3};
  sigLong.cdTail = {'P', 'K', 5, 5, 4, 0, 1, 2, 3};
  ZipBuilder plain;
  plain.add("a", content);
  Bytes cutDir = plain.build();
  // Offset 12 of the end record is the directory size; 10 is less than the 46 fixed bytes of a
  // central record.
  cutDir[cutDir.size() - 22 + 12] = 10;  // the directory size leaves no room for a header
  cutDir[cutDir.size() - 22 + 13] = 0;
  Bytes endOnly64(22, 0);
  endOnly64[0] = 'P', endOnly64[1] = 'K', endOnly64[2] = 5, endOnly64[3] = 6;
  // A directory offset of 0xFFFFFFFF sends the reader to the zip64 locator, but the file is only
  // the end record, with no 20 bytes before it.
  std::fill(endOnly64.begin() + 16, endOnly64.begin() + 20, 0xFF);
  const ArchiveCase cases[] = {
      {"zip64 as built", good, "(no error)"},
      {"no room for the locator", endOnly64, "corrupted archive"},
      {"locator signature", patched(loc + 3, {9}), "corrupted archive"},
      {"locator disk", patched(loc + 4, {1}), "multidisk archive"},
      {"locator disk total", patched(loc + 16, {2}), "multidisk archive"},
      {"record offset negative", patched(loc + 8, le64(uint64_t{1} << 63)), "corrupted archive"},
      {"record overlaps the locator", patched(loc + 8, le64(rec + 1)), "corrupted archive"},
      {"record signature", patched(rec + 3, {9}), "corrupted archive"},
      {"record disk", patched(rec + 16, {1}), "multidisk archive"},
      {"record directory disk", patched(rec + 20, {1}), "multidisk archive"},
      {"record entry counts", patched(rec + 24, {2}), "corrupted archive"},
      {"directory offset at the record", patched(rec + 48, le64(rec)), "corrupted archive"},
      {"directory as large as the record offset", patched(rec + 40, le64(rec)), "corrupted archive"},
      {"directory runs into the record", patched(rec + 40, le64(cdSize + 1)), "corrupted archive"},
      {"zip64 block without the packed size", shortBlock(8), "invalid zip64 archive (4)"},
      {"zip64 block cut inside the packed size", shortBlock(12), "invalid zip64 archive (1)"},
      {"zip64 block without the header offset", shortBlock(16), "invalid zip64 archive (2)"},
      {"digital signature record", sigOk.build(), "(no error)"},
      {"digital signature past the directory", sigLong.build(), "invalid central directory entry"},
      {"directory too short for a header", cutDir, "reading error"},
  };
  expectOpenErrors<VFSDriverZip>(cases);
  // Both sides of the size limit: a file of 2^32 - 1 bytes is still searched and fails for want of
  // an end record, while one byte more is refused for its size.
  struct SizeCase {
    int64_t size;
    const char *error;
  } sizes[] = {{0xFFFFFFFFll, "no central dir end marker found"}, {0x100000000ll, "file too big"}};
  for (const auto &c : sizes) {
    VFile f = makeWrappedVFile("zeros", ZeroStream{c.size, 0, true});
    EXPECT_EQ(errorOf([&] { VFSDriverZip d("", f); }), c.error) << c.size;
  }
}

// Entries with unusable zip64 values are dropped one by one. "plain" comes last to show that the
// reader goes on after them.
TEST(ZipHandMade, Zip64Entries) {
  Bytes content = text(std::string(3000, 'z'));
  ZipBuilder b;
  b.zip64 = true;
  b.add("all3", content).zip64All = true;
  auto &noBlock = b.add("noblock", content);
  noBlock.zip64All = true;
  noBlock.zip64Block = false;
  auto &huge = b.add("huge", content);  // a size no stream position can hold
  huge.zip64All = true;
  huge.zip64Size = uint64_t{1} << 63;
  // Header offsets whose sum with the data size wraps around 2^64.
  for (uint64_t ofs : {~uint64_t{0} - 100, uint64_t{1} << 63}) {
    auto &far = b.add("far", content);
    far.zip64All = true;
    // With the first offset, 2^64 - 101, adding the 3000 data bytes wraps to 2899, which looks
    // like a valid position. A range check on the sum alone would let it through.
    far.zip64Offset = ofs;
  }
  b.add("plain", content);
  MemFile m = memFile(b.build());
  VFSDriverZip d("", m.file);
  EXPECT_EQ(listing(d), (std::vector<std::string>{"all3", "plain"}));
  EXPECT_EQ(d.property(0, "size").value.l, 3000);
  EXPECT_EQ(readAll(d.tryOpen("all3", false)), content);
}

TEST(ZipHandMade, ModificationTimeInUtc) {
  // DOS times carry no zone, so the expected value holds only for a fixed one. It must be set
  // before the archive is mounted and read, and it stays set for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  ZipBuilder b;
  auto &e = b.add("t", text("x"));
  e.dosDate = static_cast<uint16_t>(((2024 - 1980) << 9) | (2 << 5) | 29);
  // Seconds are stored in steps of two: 58 becomes 29, and an odd second could not be stored.
  e.dosTime = static_cast<uint16_t>((13 << 11) | (45 << 5) | (58 / 2));
  MemFile m = memFile(b.build());
  VFSDriverZip d("", m.file);
  EXPECT_EQ(static_cast<uint32_t>(d.property(0, "modtime").value.i), 1709214358u);  // 2024-02-29 13:45:58
}

TEST(ZipHandMade, ManyCollidingNamesStayFindable) {
  // Thousands of entries of one name among distinct ones: the latest of the repeated name wins
  // and every distinct name is still found.
  ZipBuilder b;
  // The repeated name alternates with distinct ones, giving 6000 entries in all, the last
  // "dup.txt" holding "dup2999".
  for (int i = 0; i < 3000; ++i) {
    b.add("dup.txt", text("dup" + std::to_string(i)));
    b.add("file" + std::to_string(i), text(std::to_string(i)));
  }
  MemFile m = memFile(b.build());
  VFSDriverZip d("", m.file);
  EXPECT_EQ(d.entryCount(), 6000u);
  EXPECT_EQ(readAll(d.tryOpen("DUP.txt", true)), text("dup2999"));
  for (int i = 0; i < 3000; i += 7) EXPECT_EQ(readAll(d.tryOpen("file" + std::to_string(i), false)), text(std::to_string(i)));
  // The numbers end at 2999, so this name was never added, and the lookup has to end without a
  // match.
  EXPECT_FALSE(d.tryOpen("file3000", true).isOpen());
}

}  // namespace
