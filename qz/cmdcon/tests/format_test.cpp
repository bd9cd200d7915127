// The console's format language and value writers.

#include <cmath>
#include <limits>
#include <vector>

#include "qz/cmdcon/tests/contest.h"

namespace {

using qz::ConArg;

// Checks how the console turns a format string and its arguments into text. The fixture's fmt()
// opens a capture, hands the format and an argument list to conprintfArgs, and returns what
// reached the console, so mistakes in a format show up as text in the result. Two tests call the
// variadic writers conprintf, conwrite and conwriteln directly.
class Format : public ::testing::Test {
protected:
  void SetUp() override { contest::start(); }
  static std::string fmt(std::string_view f, std::vector<ConArg> args) {
    contest::Capture cap;
    qz::conprintfArgs(f, args);
    return cap.text();
  }
};

// Arguments left over at the end of the format are appended, so "%s" with a and b gives "ab"; "%!"
// discards them. "%<, >" writes the remaining arguments with that separator. After "%|" the rest
// of the format is copied as is, leaving "%%" doubled. A format item without an argument ends the
// output with a single message.
TEST_F(Format, Language) {
  const std::string_view a = "a", b = "b";
  struct Case {
    const char *format;
    std::vector<ConArg> args;
    std::string out;
  } cases[] = {
      {"100%%", {}, "100%"},
      {"%|%%", {ConArg("a")}, "a%%"},
      {"[%<, >]", {ConArg(1u), ConArg(2u), ConArg(3u)}, "[1, 2, 3]"},
      {"%<, ", {ConArg(1u), ConArg(2u)}, "1, 2"},
      {"%s", {ConArg("a"), ConArg("b")}, "ab"},
      {"%s and %s", {ConArg("a")}, "a and <orphan-format-in-conprintf(%s)>"},
      {"%s %s", {}, "<orphan-format-in-conprintf(%s)>"},
      {"%s%! done", {ConArg("a"), ConArg("b")}, "a done"},
      {"%q rest", {ConArg("a")}, "<invalid-format-in-conprintf(%q)> rest"},
      {"abc%", {ConArg("a")}, "abc<stray-percent-in-conprintf>"},
      {"%5", {ConArg("a")}, "<stray-percent-in-conprintf>"},
      {"%5!", {ConArg("a")}, ""},
      {"%\n", {ConArg("a")}, "<invalid-format-in-conprintf(%\\x0a)>"},
      {"%\xE9", {ConArg("a")}, "<invalid-format-in-conprintf(%\xE9)>"},
      {"x%|y", {}, "xy"},
      {"%<,>tail", {}, "tail"},
      {"%<,", {}, ""},
      {"%s-%s", {ConArg(a), ConArg(b)}, "a-b"},
      {"%d %u %D %U", {ConArg(1u), ConArg(2u), ConArg(uint64_t(3)), ConArg(4u)}, "1 2 3 4"},
      {"50%% of %s", {ConArg("x"), ConArg("y")}, "50% of xy"},
      {"%s%s", {ConArg("a")}, "a<orphan-format-in-conprintf(%s)>"},
      {"%!", {}, ""},
      {"%", {}, "<stray-percent-in-conprintf>"},
      {"%.", {}, "<stray-percent-in-conprintf>"},
  };
  for (const Case &c : cases) EXPECT_EQ(fmt(c.format, c.args), c.out) << c.format;
}

TEST_F(Format, EmptyFormatWritesNothing) {
  // The change counter is compared instead of captured text, because a Capture writes its own
  // marker and would move the counter.
  const uint32_t before = qz::conOutputChangeCount();
  qz::conprintf("", "a", 1u);
  EXPECT_EQ(qz::conOutputChangeCount(), before);
}

TEST_F(Format, WritelnAndWrite) {
  contest::Capture cap;
  qz::conwriteln();
  qz::conwrite();
  qz::conwriteln("a", "b", "c");
  // Percent signs in the arguments are plain text here. The pieces "50%", "%s", "7", "8" and "0.5"
  // are simply joined.
  qz::conwriteln("50%", std::string_view("%s"), 7u, uint64_t(8), 0.5);
  EXPECT_EQ(cap.text(), "\nabc\n50%%s780.5\n");
}

// A "+" centres, with the odd space on the right: "abc" in 6 becomes " abc  ". A precision cuts
// text and digits alike, so "%.2u" of 12345 gives "12", while ".0" pads the right side with zeros.
// "%c" keeps the low byte, so 0x141 prints "A". An argument of the wrong type yields a message and
// the format goes on.
TEST_F(Format, ValueWriters) {
  const std::string_view range = "abc";
  struct Case {
    const char *format;
    std::vector<ConArg> args;
    std::string out;
  } cases[] = {
      {"%5s", {ConArg("abc")}, "  abc"},
      {"%-5s", {ConArg("abc")}, "abc  "},
      {"%+6s", {ConArg("abc")}, " abc  "},
      {"%05s", {ConArg("abc")}, "00abc"},
      {"%.2s", {ConArg("abc")}, "ab"},
      {"%2s", {ConArg("abc")}, "abc"},
      {"%-5.0s", {ConArg("ab")}, "ab000"},
      {"%+7.0s", {ConArg(range)}, "  abc00"},
      {"%x", {ConArg(255u)}, "ff"},
      {"%X", {ConArg(255u)}, "FF"},
      {"%04x", {ConArg(255u)}, "00ff"},
      {"%c", {ConArg(255u)}, "\xFF"},
      {"%c", {ConArg(uint64_t(0x141))}, "A"},
      {"%x%u", {ConArg(0u), ConArg(0u)}, "00"},
      {"%.2u", {ConArg(12345u)}, "12"},
      {"%8u", {ConArg(12345u)}, "   12345"},
      {"%u", {ConArg(std::numeric_limits<uint64_t>::max())}, "18446744073709551615"},
      {"%x", {ConArg(std::numeric_limits<uint64_t>::max())}, "ffffffffffffffff"},
      {"%f", {ConArg(1u)}, "1"},
      {"%f", {ConArg(uint64_t(1) << 63)}, "9.22337e+18"},
      {"%s", {ConArg(3.5)}, "3.5"},
      {"%8f", {ConArg(3.5)}, "     3.5"},
      {"%-8f", {ConArg(3.5)}, "3.5     "},
      {"%08f", {ConArg(3.5)}, "000003.5"},
      {"%+8f", {ConArg(3.5)}, "     3.5"},
      {"%08f", {ConArg(-3.5)}, "-00003.5"},
      {"%-8.0f", {ConArg(3.5)}, "3.500000"},
      {"%s", {ConArg(1234567.0)}, "1.23457e+06"},
      {"%.3f", {ConArg(2.0)}, "2"},
      {"%c", {ConArg("a")}, "<cannot-charprint-stringin-conprintf>"},
      {"%x", {ConArg(range)}, "<cannot-hexprint-const(char)[]in-conprintf>"},
      {"%X", {ConArg(1.0)}, "<cannot-hexprint-doublein-conprintf>"},
      {"%f", {ConArg("a")}, "<cannot-floatprint-stringin-conprintf>"},
      {"%c", {ConArg(1.0)}, "<cannot-charprint-doublein-conprintf>"},
      {"%c|%s", {ConArg("a"), ConArg("b")}, "<cannot-charprint-stringin-conprintf>|b"},
  };
  for (const Case &c : cases) EXPECT_EQ(fmt(c.format, c.args), c.out) << c.format;
  EXPECT_EQ(fmt("%c", {ConArg("a")}).size(), 37u);
}

TEST_F(Format, FloatBufferGrows) {
  const std::string out = fmt("%300f", {ConArg(1.5)});
  // ASSERT guards the substr below, which throws if the text is shorter than 297 characters.
  ASSERT_EQ(out.size(), 300u);
  EXPECT_EQ(out.substr(297), "1.5");
  EXPECT_EQ(out.find_first_not_of(' '), 297u);
  // and a second time, from the grown buffer
  EXPECT_EQ(fmt("%-300f|", {ConArg(2.5)}), "2.5" + std::string(297, ' ') + "|");
}

// The number after the dot is a maximum length, so a saturated one leaves "abc" whole.
TEST_F(Format, HugeWidthSaturatesInsteadOfWrapping) {
  // 99999999999 does not fit 32 bits; it must not wrap into a negative or small width.
  EXPECT_EQ(fmt("%.99999999999s", {ConArg("abc")}), "abc");
}

}  // namespace
