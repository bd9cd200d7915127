// The output ring: line ends, growth, dropping old lines, line iteration, the copy to the
// standard streams and the quoted writer.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qz/cmdcon/tests/contest.h"

namespace {

class OutBuf : public ::testing::Test {
protected:
  void SetUp() override { contest::start(); }
  void TearDown() override { setMax(262144); }
  static void setMax(uint32_t v) {
    qz::ConsoleLockGuard lock;
    qz::conFindVar("con_bufmaxsize")->setIntValue(v, false);
  }
  static std::vector<std::string> newestLines(size_t n) {
    qz::ConsoleLockGuard lock;
    std::vector<std::string> out;
    for (auto r = qz::conOutputLines(); !r.empty() && out.size() < n; r.popFront()) out.push_back(r.front().toString());
    return out;
  }
  static std::vector<std::string> allLines() { return newestLines(SIZE_MAX); }
};

TEST_F(OutBuf, LineEndsFold) {
  struct Case {
    std::vector<std::string> writes;
    std::string out;
  } cases[] = {
      {{"a\r\nb\n"}, "a\nb\n"},
      {{"a\rb\n"}, "a\nb\n"},
      {{"x\r", "\ny\n"}, "x\ny\n"},
      {{"p\r\r\nq\n"}, "p\n\nq\n"},
      {{"open"}, "open"},
  };
  for (const Case &c : cases) {
    contest::Capture cap;
    for (const std::string &w : c.writes) qz::cbufPutTextLocked(w);
    EXPECT_EQ(cap.text(), c.out);
  }
}

TEST_F(OutBuf, ChangeCounterCountsNonEmptyWrites) {
  const uint32_t c0 = qz::conOutputChangeCount();
  qz::cbufPutTextLocked("");
  EXPECT_EQ(qz::conOutputChangeCount(), c0);
  qz::cbufPutTextLocked("x");
  qz::cbufPutTextLocked("\n");
  EXPECT_EQ(qz::conOutputChangeCount(), c0 + 2);
}

TEST_F(OutBuf, FullRingDropsWholeOldestLines) {
  const uint32_t size = qz::conOutputBufferSize();
  setMax(size);  // may not grow: every full write drops
  char line[64];
  const int count = static_cast<int>(size / 8);  // several times the ring
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line %06d%.*s\n", i, i % 7, "abcdefg");
    qz::cbufPutTextLocked(line);
  }
  EXPECT_EQ(qz::conOutputBufferSize(), size);
  const std::vector<std::string> lines = allLines();
  ASSERT_GT(lines.size(), 100u);
  size_t bytes = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const int i = count - 1 - static_cast<int>(k);
    std::snprintf(line, sizeof line, "line %06d%.*s", i, i % 7, "abcdefg");
    ASSERT_EQ(lines[k], line) << "line " << k << " from the newest";
    bytes += lines[k].size() + 1;
  }
  EXPECT_LE(bytes, size);
  EXPECT_GT(bytes, size - 64);  // only about one line's worth is lost to the dropping
}

TEST_F(OutBuf, LineLongerThanTheRingKeepsItsNewestBytes) {
  const uint32_t size = qz::conOutputBufferSize();
  setMax(size);
  std::string big;
  for (uint32_t i = 0; i < size * 3; ++i) big.push_back(static_cast<char>('a' + i % 26));
  qz::cbufPutTextLocked(big);
  {
    // The open line is the whole ring: it starts at the oldest byte and is not reported.
    qz::ConsoleLockGuard lock;
    EXPECT_TRUE(qz::conOutputLines().empty());
  }
  qz::cbufPutTextLocked("\nafter\n");
  const std::vector<std::string> lines = newestLines(2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "after");
  contest::Capture cap;
  qz::cbufPutTextLocked("next\n");
  EXPECT_EQ(cap.text(), "next\n");
}

TEST_F(OutBuf, FullRingWithAnOpenLineStillShowsItsLines) {
  const uint32_t size = qz::conOutputBufferSize();
  setMax(size);
  for (uint32_t i = 0; i < size / 4; ++i) qz::cbufPutTextLocked("old\n");
  // Bytes of an open line, one write each, until a write leaves the ring exactly full
  // (the byte after the tail is the head): drops open room a line at a time, so that
  // happens within a few bytes.
  std::string open;
  bool sawFull = false;
  for (int i = 0; i < 16 && !sawFull; ++i) {
    qz::cbufPutTextLocked("z");
    open += 'z';
    qz::ConsoleLockGuard lock;
    auto r = qz::conOutputLines();
    const qz::ConLine l = r.front();
    if ((l.tail + 1) % size != l.head) continue;
    sawFull = true;
    ASSERT_FALSE(r.empty()) << "a full ring still has lines to show";
    EXPECT_EQ(l.toString(), open);
    r.popFront();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().toString(), "old");
  }
  EXPECT_TRUE(sawFull);
  qz::cbufPutTextLocked("\n");
}

TEST_F(OutBuf, LoweringTheLimitDoesNotShrink) {
  const uint32_t size = qz::conOutputBufferSize();
  if (size * 2u > 536870912u) GTEST_SKIP();
  setMax(size * 2);
  for (uint32_t i = 0; i < size / 2; ++i) qz::cbufPutTextLocked("grow\n");
  ASSERT_EQ(qz::conOutputBufferSize(), size * 2);
  setMax(8192);
  for (uint32_t i = 0; i < size; ++i) qz::cbufPutTextLocked("more\n");
  EXPECT_EQ(qz::conOutputBufferSize(), size * 2);
  EXPECT_EQ(newestLines(1), std::vector<std::string>{"more"});
}

TEST_F(OutBuf, GrowsUpToTheLimitAndKeepsEverything) {
  const uint32_t size = qz::conOutputBufferSize();
  if (size * 2u > 536870912u) GTEST_SKIP();
  setMax(size * 2);
  contest::Capture cap;
  std::string expect;
  for (uint32_t n = 0; expect.size() < size + size / 2; ++n) {
    const std::string l = "grow " + std::to_string(n) + "\n";
    expect += l;
    qz::cbufPutTextLocked(l);
  }
  EXPECT_EQ(qz::conOutputBufferSize(), size * 2);
  EXPECT_EQ(cap.text(), expect);
  qz::ConsoleLockGuard lock;
  auto range = qz::conOutputLines();
  ASSERT_FALSE(range.empty());
  qz::cbufPutText("z\n");
  EXPECT_TRUE(range.empty()) << "a write ends every iteration made before it";
}

TEST_F(OutBuf, RaisingTheLimitGrowsOnTheNextFullWrite) {
  const uint32_t size = qz::conOutputBufferSize();
  if (size * 2u > 536870912u) GTEST_SKIP();
  setMax(size);
  for (uint32_t i = 0; i < size / 4; ++i) qz::cbufPutTextLocked("fill\n");
  EXPECT_EQ(qz::conOutputBufferSize(), size);
  // The ring is full and its head sits in the middle of the block: growing must move the
  // oldest part to the new end.
  setMax(size * 2);
  contest::Capture cap;
  std::string expect;
  for (uint32_t i = 0; i < size / 8; ++i) {
    const std::string l = "w" + std::to_string(i) + "\n";
    expect += l;
    qz::cbufPutTextLocked(l);
  }
  EXPECT_EQ(qz::conOutputBufferSize(), size * 2);
  EXPECT_EQ(cap.text(), expect);
  const std::vector<std::string> lines = allLines();
  size_t fills = 0;
  for (const std::string &l : lines) fills += l == "fill";
  EXPECT_GT(fills, size / 8);  // the old contents survived the move
}

// Runs `fn` with the file descriptor `fd` sent to a temporary file; returns what reached it.
template <typename Fn> std::string captureFd(int fd, Fn fn) {
  char path[] = "/tmp/cmdcon_dump_XXXXXX";
  const int tmp = mkstemp(path);
  EXPECT_GE(tmp, 0);
  const int saved = dup(fd);
  dup2(tmp, fd);
  fn();
  dup2(saved, fd);
  close(saved);
  std::string out;
  lseek(tmp, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(tmp, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(tmp);
  unlink(path);
  return out;
}

TEST_F(OutBuf, CopyToStandardStreams) {
  auto writeWith = [](const char *mode) {
    return [mode] {
      qz::conExecuteCommand(std::string("console_dump ") + mode);
      qz::conwriteln("one");
      qz::cbufPutTextLocked("two\nthree");
      qz::conExecuteCommand("console_dump none");
    };
  };
  // Both streams are captured each time: the copy goes to the chosen one only.
  struct Case {
    const char *mode, *out, *err;
  } cases[] = {
      {"stdout", "one\r\ntwo\r\nthree", ""},
      {"stderr", "", "one\r\ntwo\r\nthree"},
      {"none", "", ""},
  };
  for (const Case &c : cases) {
    std::string out;
    const std::string err = captureFd(2, [&] { out = captureFd(1, writeWith(c.mode)); });
    EXPECT_EQ(out, c.out) << c.mode;
    EXPECT_EQ(err, c.err) << c.mode;
  }
  // a carriage return reaches the copy unfolded
  EXPECT_EQ(captureFd(1,
                      [] {
                        qz::conExecuteCommand("console_dump stdout");
                        qz::cbufPutTextLocked("a\r\n");
                        qz::conExecuteCommand("console_dump none");
                      }),
            "a\r\r\n");
}

TEST_F(OutBuf, QuotedWriter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"\t\xE9", "\"\\t\\xe9\""},
      {std::string("\0\a\b\n\v\f\r\x1b", 8), "\"\\0\\a\\b\\n\\v\\f\\r\\e\""},
      {"\"'\\", "\"\\\"\\'\\\\\""},
      {"#;", "\"\\x23\\x3b\""},
      {"\x7f~\x01", "\"\\x7f~\\x01\""},
  };
  for (const Case &c : cases) {
    std::string got;
    qz::quoteText([&](std::string_view p) { got += p; }, c.in);
    EXPECT_EQ(got, c.out) << c.in;
    contest::Capture cap;
    qz::conwriteQuoted(c.in);
    EXPECT_EQ(cap.text(), c.out);
  }
  qz::quoteText(nullptr, "no sink: nothing happens");
}

TEST_F(OutBuf, BufferSizeVariables) {
  const std::string size = std::to_string(qz::conOutputBufferSize());
  EXPECT_EQ(contest::exec("con_bufsize"), "con_bufsize " + size + "\n");
  EXPECT_EQ(contest::exec("con_bufsize 5"), "");
  EXPECT_EQ(contest::exec("con_bufsize"), "con_bufsize " + size + "\n");
  EXPECT_EQ(contest::exec("con_bufsize ?"), "con_bufsize -- current size of console output buffer\n");
  EXPECT_EQ(contest::run("con_bufmaxsize 1;con_bufmaxsize"), "con_bufmaxsize 8192\n");
}

}  // namespace
