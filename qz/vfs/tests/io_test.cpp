// Typed reading: little-endian values, records, variable-length numbers, and other sources.

#include <gtest/gtest.h>

#include "qz/vfs/tests/testutil.h"

using namespace qz;
using namespace qz::vfstestutil;

namespace {

// The string must outlive the file.
VFile memOf(const std::string &s) {
  return makeMemoryVFile({reinterpret_cast<const uint8_t *>(s.data()), s.size()}, "m");
}

// The nine bytes are eight for the 64-bit read and one more, 0xFF, which read as int8_t gives -1.
// After that nothing is left, so the 16-bit read fails.
TEST(ReadValueLE, LowestByteFirst) {
  std::string s("\x01\x02\x03\x04\x05\x06\x07\x08\xff", 9);
  VFile h = memOf(s);
  EXPECT_EQ(readValueLE<uint32_t>(h), 0x04030201u);
  h.seek(0);
  EXPECT_EQ(readValueLE<uint64_t>(h), 0x0807060504030201ull);
  EXPECT_EQ(readValueLE<int8_t>(h), -1);
  EXPECT_EQ(vfsError([&] { readValueLE<uint16_t>(h); }), "read error");
  h.seek(7);
  // The bytes from position 7 are 08 FF, lowest first, so the value is 0xFF08, or -248 as a signed
  // number.
  EXPECT_EQ(readValueLE<int16_t>(h), static_cast<int16_t>(0xFF08));
}

// The order inside fields() is the order in the file. The tuple holds references, so reading into
// it fills the record itself.
struct Inner {
  uint8_t a;
  uint16_t b;
  auto fields() { return std::tie(a, b); }
};
// It covers the kinds of field a record may hold: integers, a built-in two-dimensional array, a
// std::array and a nested record. In the file it takes 2 + 1 + 4 + 8 + 3 = 18 bytes, which leaves
// "tail" as the next four.
struct Outer {
  uint16_t first;
  uint8_t second;
  uint8_t grid[2][2];
  std::array<uint32_t, 2> words;
  Inner inner;
  auto fields() { return std::tie(first, second, grid, words, inner); }
};

TEST(ReadRecordFields, FieldByFieldInOrder) {
  std::string s("\x34\x12\x56" "\x01\x02\x03\x04" "\x11\x11\x11\x11\x22\x22\x22\x22" "\x09\xCD\xAB" "tail", 22);
  VFile h = memOf(s);
  struct Small {
    uint16_t x;
    uint8_t y;
    auto fields() { return std::tie(x, y); }
  } small{};
  readRecordFields(h, small);
  EXPECT_EQ(h.tell(), 3);  // not the padded in-memory size
  EXPECT_EQ(small.x, 0x1234);
  EXPECT_EQ(small.y, 0x56);
  h.seek(0);
  Outer o{};
  readRecordFields(h, o);
  // The grid bytes 1 2 3 4 fill row by row, so the second lands in [0][1] and the third in [1][0].
  EXPECT_EQ(o.grid[0][1], 2);
  EXPECT_EQ(o.grid[1][0], 3);
  EXPECT_EQ(o.words[1], 0x22222222u);
  EXPECT_EQ(o.inner.a, 9);
  EXPECT_EQ(o.inner.b, 0xABCD);
  EXPECT_EQ(readN(h, 4), "tail");
}

TEST(ReadRecordFields, AShortReadLeavesTheRestUnchanged) {
  std::string bytes("\x34\x12\x56", 3);
  VFile h = memOf(bytes);
  Inner in{7, 7};
  h.seek(2);
  EXPECT_EQ(vfsError([&] { readRecordFields(h, in); }), "read error");
  EXPECT_EQ(in.a, 0x56);
  // One byte was left at position 2. It went into a; b got nothing and keeps its 7.
  EXPECT_EQ(in.b, 7);
}

TEST(ReadVarNum, Table) {
  // A first byte up to FC is the number itself; FD, FE and FF announce 2, 4 or 8 more bytes,
  // lowest first. FD FC 00 is 252, which fits in one byte, so it is invalid. 65535 is accepted in
  // the longer forms too, while 65536 overflows.
  struct Case {
    std::string bytes;
    int value;  // -1 invalid, -2 overflow
  } cases[] = {
      {"\xFC", 252},
      {std::string("\x00", 1), 0},
      {std::string("\xFD\xFD\x00", 3), 253},
      {std::string("\xFD\xFC\x00", 3), -1},
      {std::string("\xFD\xFF\xFF", 3), 65535},
      {std::string("\xFE\xFF\xFF\x00\x00", 5), 65535},
      {std::string("\xFE\x00\x00\x01\x00", 5), -2},
      {std::string("\xFE\x10\x00\x00\x00", 5), -1},
      {std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00", 9), 65535},
      {std::string("\xFF\x00\x00\x00\x00\x00\x00\x00\x80", 9), -2},
      {std::string("\xFF\x01\x00\x00\x00\x00\x00\x00\x00", 9), -1},
      {std::string("\xFD\x01", 2), -3},  // cut short
  };
  for (auto &c : cases) {
    VFile h = memOf(c.bytes);
    SCOPED_TRACE(c.value);
    if (c.value >= 0) {
      EXPECT_EQ(readVarNum(h), c.value);
      // A good number uses up exactly its own bytes.
      EXPECT_EQ(h.tell(), static_cast<int64_t>(c.bytes.size()));
    } else if (c.value == -1) {
      EXPECT_EQ(vfsError([&] { readVarNum(h); }), "invalid varnum");
    } else if (c.value == -2) {
      // Overflow has an exception type of its own, so it is caught by type here.
      try {
        readVarNum(h);
        ADD_FAILURE();
      } catch (const ConvOverflowException &e) {
        EXPECT_STREQ(e.what(), "varnum overflow");
      }
    } else {
      // FD announces two bytes and only one follows.
      EXPECT_EQ(vfsError([&] { readVarNum(h); }), "read error");
    }
  }
}

// Other sources: one reporting counts, one reporting the filled span; both deliver in dribbles.
struct CountSource {
  // It hands out at most three bytes per call, so a 32-bit value takes two calls. A result of 0
  // means the end and -1 a failure.
  std::string data;
  size_t pos = 0;
  bool fail = false;
  int rawRead(std::span<uint8_t> b) {
    if (fail) return -1;
    size_t n = std::min<size_t>({b.size(), data.size() - pos, 3});
    std::memcpy(b.data(), data.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
};
struct SpanSource {
  std::string data;
  size_t pos = 0;
  // At most two bytes per call; the returned part of the buffer tells how many, and an empty one
  // means the end.
  std::span<uint8_t> rawRead(std::span<uint8_t> b) {
    size_t n = std::min<size_t>({b.size(), data.size() - pos, 2});
    std::memcpy(b.data(), data.data() + pos, n);
    pos += n;
    return b.first(n);
  }
};

TEST(GenericSources, SameReadersOverOtherSources) {
  // The ten bytes are a 32-bit value (4), the number FD 00 01 = 256 (3) and a record (3). The
  // sources are then empty, so one more read has to fail.
  std::string bytes("\x04\x03\x02\x01\xFD\x00\x01\x34\x12\x56", 10);
  CountSource cs{bytes};
  SpanSource ss{bytes};
  EXPECT_EQ(readValueLE<uint32_t>(cs), 0x01020304u);
  EXPECT_EQ(readValueLE<uint32_t>(ss), 0x01020304u);
  EXPECT_EQ(readVarNum(cs), 256);
  EXPECT_EQ(readVarNum(ss), 256);
  struct {
    uint16_t x;
    uint8_t y;
    auto fields() { return std::tie(x, y); }
  } r1{}, r2{};
  readRecordFields(cs, r1);
  readRecordFields(ss, r2);
  EXPECT_EQ(r1.x, 0x1234);
  EXPECT_EQ(r2.y, 0x56);
  EXPECT_EQ(vfsError([&] { readValueLE<uint8_t>(cs); }), "read error");
  uint16_t words[4];
  SpanSource odd{std::string("abcde")};
  // One call to the source is made, with no loop to fill all four elements: its two bytes give one
  // whole uint16_t.
  EXPECT_EQ(rawRead(odd, std::span<uint16_t>(words)).size(), 1u);  // 2 bytes delivered
  cs.fail = true;
  EXPECT_EQ(vfsError([&] { rawRead(cs, std::span<uint16_t>(words)); }), "read error");
}

}  // namespace
