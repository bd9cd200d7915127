// The directory code the uncompressed formats share, through a small format of its own: a
// "TOYA" tag, a 32-bit record count, then per record a 32-bit offset, a 32-bit size and a
// 12-byte name padded with NULs.

#include "qz/vfs/arc/internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arctest.h"

namespace {

using namespace qz;
using namespace arctest;

// The constructor does all the work: it checks the tag, turns each 20-byte record into an entry
// and builds the name table once the last entry is in. Lookups, properties and range checks come
// from the mixin, so the tests below exercise that shared code and not this parser.
class ToyDriver final : public VFSSimpleArchiveDriverMixin<SimpleFileInfo> {
public:
  ToyDriver(std::string_view prefix, const VFile &archive) {
    // The total is taken first because appendSimpleEntry needs it as the bound for each record.
    // The seek afterwards makes parsing start at byte 0 wherever the file stood, so one file can
    // be opened several times, as NamesThatAreNotKept does.
    const uint64_t total = arcCheckedArchiveSize(archive);
    archive.seek(0);
    uint8_t head[8];
    rawReadExact(archive, head);
    if (std::memcmp(head, "TOYA", 4) != 0) QZ_VFS_THROW_ARC("not a toy archive");
    uint32_t count;
    std::memcpy(&count, head + 4, 4);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t rec[20];
      rawReadExact(archive, rec);
      uint32_t ofs, size;
      std::memcpy(&ofs, rec, 4);
      std::memcpy(&size, rec + 4, 4);
      std::string name(prefix);
      // A name ends at its first NUL or after 12 bytes, so a full 12-byte name needs no
      // terminator.
      for (int k = 8; k < 20 && rec[k]; ++k) name.push_back(static_cast<char>(rec[k]));
      // The prefix length goes along because the name already carries the prefix. Whether a record
      // is kept depends on the part after it: an empty record name is dropped even under "pak:".
      appendSimpleEntry(std::move(name), prefix.size(), ofs, size, total);
    }
    buildNameHashTable();
    fl = archive;
  }

protected:
  std::string_view arcName() const override { return "pak"; }
};

// The two overrides let a record disagree with its data. They change only the directory:
// toyArchive still writes `data` whole and in sequence.
struct Record {
  std::string name;
  std::string data;
  int64_t ofs = -1;  // -1: where the data is placed; otherwise this offset
  int64_t size = -1;  // -1: the data's length
};

// Data follows the directory in record order. With "hello" and "world!" the first offset is 8 + 2
// * 20 = 48 and the second 48 + 5 = 53.
Bytes toyArchive(const std::vector<Record> &recs) {
  Bytes out = {'T', 'O', 'Y', 'A'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(recs.size()));
  uint32_t dataPos = static_cast<uint32_t>(8 + 20 * recs.size());
  for (const auto &r : recs) {
    put32(r.ofs >= 0 ? static_cast<uint32_t>(r.ofs) : dataPos);
    put32(r.size >= 0 ? static_cast<uint32_t>(r.size) : static_cast<uint32_t>(r.data.size()));
    std::string n = r.name;
    // This both pads short names and cuts longer ones, so that a record stays 20 bytes.
    n.resize(12, '\0');
    out.insert(out.end(), n.begin(), n.end());
    // The position advances by the real data length even when offset or size is overridden,
    // because that is how the data is laid out below.
    dataPos += static_cast<uint32_t>(r.data.size());
  }
  for (const auto &r : recs) out.insert(out.end(), r.data.begin(), r.data.end());
  return out;
}

TEST(ArchiveDirectory, LaterEntriesOfTheSameNameWin) {
  MemFile m = memFile(toyArchive({{"same", "first"}, {"Case", "upper"}, {"same", "second"}, {"case", "lower"}}));
  ToyDriver d("", m.file);
  ASSERT_EQ(d.entryCount(), 4u);  // every record stays listed
  EXPECT_EQ(d.entry(0).name, "same");
  EXPECT_EQ(d.entry(2).name, "same");
  // Each row holds the name, whether case is ignored, and the expected text, with nullptr for no
  // match. Ignoring case, "Case" finds "lower": record 3 comes after record 1, and an exact
  // spelling earlier in the directory gets no preference.
  const Lookup cases[] = {
      {"same", false, "second"}, {"same", true, "second"}, {"SAME", true, "second"}, {"SAME", false, nullptr},
      {"Case", false, "upper"},  {"case", false, "lower"}, {"CASE", true, "lower"},  {"Case", true, "lower"},
      {"", true, nullptr},       {"other", true, nullptr},
  };
  expectLookups(d, cases);
}

TEST(ArchiveDirectory, Properties) {
  MemFile m = memFile(toyArchive({{"a.txt", "hello"}, {"b.txt", "world!"}}));
  ToyDriver d("pak:", m.file);
  EXPECT_EQ(d.entry(1).name, "pak:b.txt");
  EXPECT_EQ(d.entry(1).size, 6);
  EXPECT_EQ(d.property(0, "arcname").text, "pak");
  // Checking the tag as well keeps a missing property from passing for a false one.
  EXPECT_EQ(d.property(0, "packed").tag, PropertyValue::Bool);
  EXPECT_FALSE(d.property(0, "packed").value.b);
  EXPECT_EQ(d.property(1, "size").value.l, 6);
  EXPECT_EQ(d.property(1, "pksize").value.l, 6);
  EXPECT_EQ(d.property(1, "offset").value.l, 8 + 2 * 20 + 5);
  // Keys match by exact case, and an unknown key yields an empty property instead of an exception.
  for (const char *key : {"SIZE", "method", "modtime", ""}) EXPECT_TRUE(d.property(0, key).empty()) << key;
  // Index 2 is one past the last entry. Both accessors must answer it with something empty.
  EXPECT_TRUE(d.property(2, "size").empty());
  EXPECT_TRUE(d.entry(2).name.empty());
  EXPECT_EQ(textOf(d.tryOpen("pak:B.TXT", true)), "world!");
}

// Offset plus size may equal the archive's size but not exceed it: 48 + 0 passes, 48 + 1 fails.
// The 32-bit case needs a wider sum, since 0xFFFFFFFF + 2 would wrap to 1 and look valid.
TEST(ArchiveDirectory, RecordRanges) {
  const int64_t dataStart = 8 + 20 * 2;  // the archive's size when the records hold no data
  struct Case {
    const char *name;
    Record rec;
    const char *error;  // nullptr: accepted
  } cases[] = {
      {"empty record at the end", {"e", "", dataStart, 0}, nullptr},
      {"one byte at the end", {"e", "", dataStart, 1}, "invalid archive directory"},
      {"empty record past the end", {"e", "", dataStart + 1, 0}, "invalid archive directory"},
      {"larger than the archive", {"e", "", 0, dataStart + 1}, "invalid archive directory"},
      {"offset plus size past 32 bits", {"e", "", 0xFFFFFFFF, 2}, "invalid archive directory"},
      {"whole archive", {"e", "", 0, dataStart}, nullptr},
      // The range is checked before the name decides whether the record is kept.
      {"dropped name out of range", {"dir/", "", dataStart, 1}, "invalid archive directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The leading record has no data, so the archive is exactly 48 bytes and the tested record is
    // not the first one.
    MemFile m = memFile(toyArchive({{"first", ""}, c.rec}));
    if (c.error) {
      EXPECT_EQ(errorOf([&] { ToyDriver d("", m.file); }), c.error);
    } else {
      EXPECT_EQ(errorOf([&] { ToyDriver d("", m.file); }), "(no error)");
    }
  }
}

TEST(ArchiveDirectory, NamesThatAreNotKept) {
  // The dropped records have valid data, so only their names can be the reason for leaving them
  // out. The prefix "dir/" shows that its own slash does not make "kept" look like a directory.
  MemFile m = memFile(toyArchive({{"docs/", "x"}, {"", "y"}, {"kept", "z"}}));
  for (const char *prefix : {"", "pak:", "dir/"}) {
    SCOPED_TRACE(prefix);
    ToyDriver d(prefix, m.file);
    ASSERT_EQ(d.entryCount(), 1u);
    EXPECT_EQ(d.entry(0).name, std::string(prefix) + "kept");
  }
  MemFile none = memFile(toyArchive({}));
  ToyDriver empty("", none.file);
  EXPECT_EQ(empty.entryCount(), 0u);
  EXPECT_FALSE(empty.tryOpen("kept", true).isOpen());
}

TEST(ArchiveDirectory, ArchiveSizeLimit) {
  struct Case {
    int64_t size;
    // The largest size a 32-bit field can express is still accepted; one byte more is refused.
    const char *error;
  } cases[] = {{0xFFFFFFFFll, "(no error)"}, {0x100000000ll, "file too big"}};
  for (const auto &c : cases) {
    VFile f = makeWrappedVFile("zeros", ZeroStream{c.size, 0, true});
    EXPECT_EQ(errorOf([&] { arcCheckedArchiveSize(f); }), c.error) << c.size;
  }
}

}  // namespace
