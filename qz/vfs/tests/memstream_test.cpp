// Memory streams and windows of other files.

#include <gtest/gtest.h>

#include "qz/vfs/tests/testutil.h"

using namespace qz;
using namespace qz::vfstestutil;

namespace {

// A view without a copy: the string has to outlive the file made from it and must not change its
// length meanwhile.
std::span<const uint8_t> bytesOf(const std::string &s) {
  return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

TEST(MemoryFile, ReadsInPlaceWithEofAtTheEnd) {
  std::string data = pattern(10);
  VFile h = makeMemoryVFile(bytesOf(data), "mem");
  // The length of a buffer is known from the start, unlike that of a disk file.
  EXPECT_TRUE(h.hasSize());
  EXPECT_EQ(h.size(), 10);
  EXPECT_EQ(h.name(), "mem");
  h.seek(6);
  char buf[10];
  // Ten bytes are asked for with four left after position 6. The returned span is cut to those
  // four, and the short read marks the end.
  EXPECT_EQ(rawRead(h, std::span<char>(buf)).size(), 4u);
  EXPECT_EQ(std::string(buf, 4), data.substr(6));
  EXPECT_TRUE(h.eof());
  h.seek(-3, 2);
  EXPECT_FALSE(h.eof());
  EXPECT_EQ(readN(h, 3), data.substr(7));
}

TEST(MemoryFile, EmptyBufferIsAtTheEnd) {
  VFile h = makeMemoryVFile({}, "empty");
  char c;
  EXPECT_TRUE(rawRead(h, std::span<char>(&c, 1)).empty());
  EXPECT_TRUE(h.eof());
  EXPECT_EQ(h.size(), 0);
}

TEST(MemoryFile, SeekLimits) {
  std::string data = pattern(100);
  VFile h = makeMemoryVFile(bytesOf(data), "mem");
  // The buffer has 100 bytes, so from the end an offset of 2147483547 just reaches the largest
  // position and one more fails. The limit is on the resulting position; going past the data, as
  // with 110, is allowed.
  struct Case {
    int64_t offset;
    int origin;
    int64_t result;  // -1: fails
  } cases[] = {
      {2147483647, 0, 2147483647}, {2147483648LL, 0, -1}, {-1, 0, -1},  {110, 0, 110},
      {-100, 2, 0},                {-101, 2, -1},         {2147483647 - 100, 2, 2147483647},
      {2147483648LL - 100, 2, -1},
  };
  for (auto &c : cases) {
    if (c.result < 0) {
      expectChain([&] { h.seek(c.offset, c.origin); }, {"seek error", "invalid offset"});
    } else {
      EXPECT_EQ(h.seek(c.offset, c.origin), c.result) << c.offset;
    }
  }
  h.seek(50);
  EXPECT_EQ(h.seek(-50, 1), 0);
  // The position is 0 after the seek before, so one step back is negative.
  expectChain([&] { h.seek(-1, 1); }, {"seek error", "invalid offset"});
  EXPECT_EQ(vfsError([&] { h.seek(0, 7); }), "seek error");

  h.seek(110);  // beyond the data: reads report the end
  char c;
  EXPECT_TRUE(rawRead(h, std::span<char>(&c, 1)).empty());
  EXPECT_TRUE(h.eof());
}

TEST(MemoryFile, TheRecordRefusesBadOriginsAndClosedSeeks) {
  std::string data = "abc";
  // The record is used directly, without a VFile around it, so its own error texts show instead of
  // the general "seek error".
  MemoryStreamImpl m = MemoryStreamImpl::readOnly(bytesOf(data));
  EXPECT_EQ(vfsError([&] { m.lseek(0, 3); }), "invalid offset origin");
  EXPECT_EQ(m.write("x", 1), -1);  // read-only
  m.close();
  EXPECT_EQ(vfsError([&] { m.lseek(0, 0); }), "can't seek in closed stream");
  // After the close a read reports -1, while a seek throws.
  EXPECT_EQ(m.read(&data[0], 1), -1);
}

TEST(MemoryFile, WritableGrowsAndZeroFillsGaps) {
  VFile h = makeWritableMemoryVFile("out");
  rawWrite(h, std::string_view("abc"));
  // Only three bytes exist, so the write at 6 has to fill positions 3 to 5 with zeros and brings
  // the size to 8.
  h.seek(6);
  rawWrite(h, std::string_view("xy"));
  EXPECT_EQ(h.size(), 8);
  h.seek(1);
  rawWrite(h, std::string_view("B"));
  h.seek(0);
  // The expected string needs its length spelled out because of the zeros inside. The "B" replaced
  // one byte and did not cut the file.
  EXPECT_EQ(readAll(h), std::string("aBc\0\0\0xy", 8));
}

TEST(MemoryFile, TooBigBufferIsRefused) {
  // Never read: only its length is looked at.
  static const uint8_t first = 0;
  // The span claims 2147483648 bytes over a single one, which is one more than the largest allowed
  // position.
  std::span<const uint8_t> huge(&first, size_t{2147483648u});
  EXPECT_EQ(vfsError([&] { makeMemoryVFile(huge, "x"); }), "buffer too big");
}

// The records own what they hold (a buffer, a reference to the source): they move, never copy,
// so a copy cannot free or release it a second time.
TEST(StreamRecords, MoveOnly) {
  static_assert(!std::is_copy_constructible_v<MemoryStreamImpl> && !std::is_copy_assignable_v<MemoryStreamImpl>);
  static_assert(!std::is_copy_constructible_v<PartialLowLevelRO> && !std::is_copy_assignable_v<PartialLowLevelRO>);
  static_assert(std::is_nothrow_move_constructible_v<MemoryStreamImpl> &&
                std::is_nothrow_move_assignable_v<MemoryStreamImpl>);
  static_assert(std::is_nothrow_move_constructible_v<PartialLowLevelRO> &&
                std::is_nothrow_move_assignable_v<PartialLowLevelRO>);

  // A moved window record carries the one reference to its source with it.
  ScriptedStream::Counters counters;
  VFile s = VFile::attach(new ScriptedStream("s", &counters));
  PartialLowLevelRO moved(s, 0, 10);
  // One reference belongs to s and one to the window record.
  EXPECT_EQ(s.stream()->refCount(), 2u);
  PartialLowLevelRO rec(std::move(moved));
  EXPECT_EQ(s.stream()->refCount(), 2u);
  // Dropping s leaves the moved-to record as the only owner, so the source must still be open.
  // Closing that record then closes and destroys it.
  s = VFile();
  EXPECT_EQ(counters.closes, 0);
  rec.close();
  EXPECT_EQ(counters.closes, 1);
  EXPECT_EQ(counters.destroyed, 1);
}

struct WindowTest : ::testing::Test {
  // This must be declared before src: members are built in order and destroyed in reverse, and src
  // reads straight from this string.
  std::string data = pattern(1000);
  VFile src = makeMemoryVFile(bytesOf(data), "src");
};

TEST_F(WindowTest, CreationChecks) {
  EXPECT_EQ(makePartialVFile(src, 0, -1, "w").size(), 1000);
  // A length of -1 means up to the source's end, here 1000 - 200 = 800.
  EXPECT_EQ(makePartialVFile(src, 200, -1, "w").size(), 800);
  // Starting at 1200 would leave -200 bytes, so it is the length that is reported and not the
  // start.
  EXPECT_EQ(vfsError([&] { makePartialVFile(src, 1200, -1, "w"); }), "invalid length");
  EXPECT_EQ(vfsError([&] { makePartialVFile(src, -1, 10, "w"); }), "invalid starting position");
  EXPECT_EQ(vfsError([&] { makePartialVFile(src, 0, -2, "w"); }), "invalid length");
  // Past the source's end is allowed and reads short there.
  VFile w = makePartialVFile(src, 990, 100, "w");
  EXPECT_EQ(readAll(w), data.substr(990));
}

TEST_F(WindowTest, SeeksClampToTheWindow) {
  // The window covers source bytes 100 to 199, and its own positions run from 0 to 100.
  VFile w = makePartialVFile(src, 100, 100, "w");
  EXPECT_FALSE(w.hasSize());
  // 100 + 50 = 150 lies past the window and is pulled back to 100 without an error. Only positions
  // before the start fail.
  EXPECT_EQ(w.seek(50, 2), 100);
  EXPECT_EQ(w.seek(150), 100);
  EXPECT_EQ(w.seek(-10, 2), 90);
  EXPECT_EQ(vfsError([&] { w.seek(-1); }), "seek error");
  EXPECT_EQ(w.tell(), 90);
  // Window position 90 is source position 190, since the failed seek moved nothing.
  EXPECT_EQ(readAll(w), data.substr(190, 10));
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.size(), 100);
  EXPECT_EQ(w.tell(), 100);
  EXPECT_EQ(vfsError([&] { rawWrite(w, std::string_view("x")); }), "write error");
}

TEST_F(WindowTest, WindowsOfOneSourceKeepTheirOwnPositions) {
  VFile a = makePartialVFile(src, 0, 500, "a");
  VFile b = makePartialVFile(src, 500, 500, "b");
  // Both windows share the position of src, so reading in turns works only if each window sets
  // that position before its own read.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(readN(a, 7), data.substr(i * 7, 7));
    EXPECT_EQ(readN(b, 7), data.substr(500 + i * 7, 7));
    src.seek(3);  // other users of the source do not disturb them
  }
}

TEST_F(WindowTest, AWindowKeepsItsSourceAlive) {
  // The stream updates these counters when it closes, so they are declared before the handles and
  // outlive them.
  ScriptedStream::Counters counters;
  VFile s = VFile::attach(new ScriptedStream("s", &counters));
  VFile w = makePartialVFile(s, 0, 10, "w");
  s = VFile();
  EXPECT_EQ(counters.closes, 0);
  EXPECT_EQ(readAll(w).size(), 0u);  // the scripted source reads its end at once
  w = VFile();
  EXPECT_EQ(counters.closes, 1);
}

TEST_F(WindowTest, SourceFailuresComeThroughAsTheSourcesErrors) {
  ScriptedStream::Counters counters;
  VFile s = VFile::attach(new ScriptedStream("s", &counters));
  // A plain pointer that owns nothing. It stays valid after s.close() because the window still
  // holds a reference.
  auto *raw = static_cast<ScriptedStream *>(s.stream());
  VFile w = makePartialVFile(s, 0, 10, "w");
  // The next read of the source is scripted to fail. The chain then has two levels, one from the
  // window and one from the source, with the same text.
  raw->reads = {-1};
  expectChain([&] { readN(w, 4); }, {"read error", "read error"});
  s.close();
  raw->open = false;
  char c;
  // The window itself is still open; the message about a closed stream comes from its source.
  EXPECT_EQ(vfsError([&] { rawRead(w, std::span<char>(&c, 1)); }), "can't read from closed stream");
}

}  // namespace
