// ASCII case functions, the millisecond clock, key names, and the command registry with
// function commands and their argument handling.

#include <cstdint>
#include <limits>

#include "qz/cmdcon/tests/contest.h"

namespace {

// Compares helpers and commands with expected results, mostly from tables of cases. The case,
// clock, key-name and name-order tests call plain functions, while the FuncCommands tests first
// call contest::start() and then run command lines through contest::exec, which returns the
// printed text. Handlers leave their arguments in the global got or bump a counter, so a test can
// tell a rejected call from one that ran. Registered commands go into the process-wide registry,
// which is why their names must not clash between tests.
TEST(Strex, CaseFunctions) {
  EXPECT_TRUE(qz::strEqualCI("Escape", "ESCAPE"));
  EXPECT_FALSE(qz::strEqualCI("Esc", "Escape"));
  EXPECT_TRUE(qz::strEqualCI("", ""));
  EXPECT_FALSE(qz::strEqualCI("\xC0", "\xE0"));  // bytes beyond ASCII never fold
  EXPECT_TRUE(qz::strEndsWithCI("BULLET.SPR", ".spr"));
  EXPECT_TRUE(qz::strEndsWithCI("bullet.spr", ".SPR"));
  EXPECT_FALSE(qz::strEndsWithCI("SPR", ".SPR"));
  EXPECT_TRUE(qz::strEndsWithCI("x", ""));
  for (int c = 0x80; c <= 0xFF; ++c) EXPECT_EQ(qz::asciiToLower(static_cast<char>(c)), static_cast<char>(c));
  EXPECT_EQ(qz::asciiToLower('Q'), 'q');
  EXPECT_EQ(qz::asciiToLower('['), '[');
}

TEST(Clock, ConversionDoesNotOverflow) {
  const uint64_t f = 1000000000ull;
  EXPECT_EQ(qz::clockTicksToMilli(0, f), 0u);
  // Rounds down: one whole second gives 1000, and the remainder 999999999 * 1000 / 1000000000
  // gives 999.
  EXPECT_EQ(qz::clockTicksToMilli(1999999999ull, f), 1999u);
  // counter * 1000 would wrap here
  const uint64_t big = std::numeric_limits<uint64_t>::max();
  // Quotient and remainder are scaled separately. The remainder is below f, so its product with
  // 1000 stays small.
  EXPECT_EQ(qz::clockTicksToMilli(big, f), big / f * 1000 + (big % f) * 1000 / f);
  // At 3 ticks per second the quotient times 1000 itself wraps; unsigned arithmetic makes both
  // sides wrap to the same value.
  EXPECT_EQ(qz::clockTicksToMilli(big, 3), big / 3 * 1000 + (big % 3) * 1000 / 3);
  // A frequency of zero must give 0 and not divide.
  EXPECT_EQ(qz::clockTicksToMilli(5, 0), 0u);
}

TEST(Clock, NeverGoesBackwards) {
  qz::pxclockStartup();
  uint64_t last = qz::clockMilli();
  for (int i = 0; i < 10000; ++i) {
    const uint64_t now = qz::clockMilli();
    // Equal readings are allowed, since many calls fall within one millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(KeyNames, Table) {
  // Aborts the test on a size mismatch. The flag column below is 1 for a leading '+', 2 for '-'
  // and 0 for neither. Only one sign is taken, so "+-Tab" leaves "-Tab", which is no key name:
  // code 0, flag 1.
  ASSERT_EQ(qz::keyNameTable().size(), 104u);
  struct Case {
    const char *name;
    int32_t code;
    int flag;
  } cases[] = {
      {"Escape", 0x1B, 0}, {"eScApE", 0x1B, 0}, {"Esc", 0, 0},     {"+Space", 0x20, 1}, {"-Tab", 9, 2},
      {"+", 0, 1},         {"-", 0, 2},         {"", 0, 0},        {"pad0", 0xFF9E, 0}, {"N0", 0x30, 0},
      {"0", 0, 0},         {"Alt", -5, 0},      {"Alt_r", 0xFFEA, 0}, {"Shift", 0x10, 0}, {"Shift_r", -4, 0},
      {"+-Tab", 0, 1},     {"F12", 0x7B, 0},    {"q", 'Q', 0},     {"Grave", 0xC0, 0}, {"PadEnter", -8, 0},
      {"\xC9scape", 0, 0},
  };
  for (const Case &c : cases) {
    // Starts at a value no case expects, so a call that leaves the flag unwritten fails.
    int flag = -1;
    EXPECT_EQ(qz::parseKeyName(c.name, &flag), c.code) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
  }
  EXPECT_EQ(qz::parseKeyName("Pause"), qz::Key::Pause);
  // every table name finds its own code
  for (const qz::KeyNameEntry &e : qz::keyNameTable()) EXPECT_EQ(qz::parseKeyName(e.name), e.code) << e.name;
}

TEST(Registry, NameOrder) {
  EXPECT_TRUE(qz::nameLessCI("abc", "ABD"));
  EXPECT_TRUE(qz::nameLessCI("ab", "abc"));
  // Equal names must compare false both ways, as a strict ordering for sorting requires.
  EXPECT_FALSE(qz::nameLessCI("abc", "abc"));
  EXPECT_FALSE(qz::nameLessCI("b", "A"));
  // Folding to upper case would turn this round, because 'Z' is 0x5A.
  EXPECT_TRUE(qz::nameLessCI("_", "Z"));  // compares the folded letter: 0x5F < 0x7A
}

class FuncCommands : public ::testing::Test {
protected:
  void SetUp() override { contest::start(); }
};

// What the last handler call received; calls stays 0 when a command line is rejected before its
// handler runs.
struct Got {
  int calls = 0;
  std::string s;
  int32_t i = 0;
  uint32_t u = 0;
  bool b = false;
};
Got got;

TEST_F(FuncCommands, ArgumentsDefaultsAndErrors) {
  // The single default, 7, belongs to the last parameter: 2 parameters minus 1 default gives index
  // 1, so the text stays required.
  qz::conRegFunc(
      [](std::string s, int32_t i) {
        ++got.calls;
        got.s = s;
        got.i = i;
      },
      "t_two", "two args", 7);
  qz::conRegFunc(
      [](int32_t i, uint32_t u, bool b) {
        ++got.calls;
        got.i = i;
        got.u = u;
        got.b = b;
      },
      "t_nums", "numbers");
  // Arguments are all parsed before the handler is called, so each failing line expects calls to
  // be 0. Error numbers count from 1: in "t_nums -1 -1 1" the signed parameter takes -1 and the
  // unsigned second one refuses it.
  struct Case {
    const char *cmd;
    const char *out;
    int calls;
  } cases[] = {
      {"t_two abc", "", 1},
      {"t_two abc 5", "", 1},
      {"t_two", "required argument #1 for command 't_two' is missing\n", 0},
      {"t_two a 1 2", "too many args for command 't_two'\n", 0},
      {"t_two a 12abc", "error parsing argument #2 for command 't_two'\n", 0},
      {"t_two \"a\"b", "error parsing argument #1 for command 't_two'\n", 0},
      {"t_two ?", "t_two -- two args\n", 0},
      {"t_two \"\"", "", 1},
      {"t_nums tan 0x1F off", "", 1},
      {"t_nums 42 1 42", "", 1},
      {"t_nums 1 2", "required argument #3 for command 't_nums' is missing\n", 0},
      {"t_nums -1 -1 1", "error parsing argument #2 for command 't_nums'\n", 0},
      {"t_nums 1 2 maybe", "error parsing argument #3 for command 't_nums'\n", 0},
  };
  for (const Case &c : cases) {
    // Without this reset, calls would add up over the cases.
    got = Got{};
    EXPECT_EQ(contest::exec(c.cmd), c.out) << c.cmd;
    EXPECT_EQ(got.calls, c.calls) << c.cmd;
  }
  got = Got{};
  contest::exec("t_two abc");
  EXPECT_EQ(got.s, "abc");
  EXPECT_EQ(got.i, 7);
  // An empty quoted word counts as a given argument, so it satisfies the required parameter.
  contest::exec("t_two \"\"");
  EXPECT_EQ(got.s, "");
  // The integer parser also takes boolean words: "tan" is true and arrives as 1.
  contest::exec("t_nums tan 0x1F off");
  EXPECT_EQ(got.i, 1);
  EXPECT_EQ(got.u, 31u);
  EXPECT_FALSE(got.b);
  contest::exec("t_nums 42 1 42");
  EXPECT_EQ(got.i, 42);  // numbers go through the number parser, not the boolean words
  EXPECT_EQ(got.u, 1u);
  EXPECT_TRUE(got.b);
}

static int identCalls = 0;
static void t_ident_fn() { ++identCalls; }
namespace inner {
static int32_t speedvar = 3;
}

TEST_F(FuncCommands, NamesFromIdentifiersAndReplacement) {
  // The empty name makes the macro fall back to the identifier's own text, "t_ident_fn".
  QZ_CON_FUNC(t_ident_fn, "", "by identifier");
  EXPECT_TRUE(qz::conHasCommand("t_ident_fn"));
  contest::exec("t_ident_fn");
  EXPECT_EQ(identCalls, 1);
  // Only the part after the last ':' of "inner::speedvar" becomes the name.
  EXPECT_EQ(QZ_CON_VAR(inner::speedvar, "", "speed")->name, "speedvar");
  EXPECT_EQ(qz::ConIdent{"a.b.speed"}.name(), "speed");
  // an anonymous registration without a name registers nothing
  const size_t before = qz::conSortedNames().size();
  qz::conRegFunc([] {}, "", "nothing");
  static int32_t unnamed = 0;
  EXPECT_EQ(qz::conRegVar(unnamed, "", "nothing"), nullptr);
  EXPECT_EQ(qz::conSortedNames().size(), before);

  // registering again replaces the object; the name is listed once
  qz::conRegFunc([] { qz::conwriteln("first"); }, "t_dup", "first");
  qz::conRegFunc([] { qz::conwriteln("second"); }, "t_dup", "second");
  EXPECT_EQ(contest::exec("t_dup"), "second\n");
  const std::string list = contest::exec("cmdlist");
  // The first and last match coincide when the name is listed once; the search is case-sensitive.
  EXPECT_EQ(list.find("t_dup"), list.rfind("t_dup"));
  // names that differ only in case are separate entries
  qz::conRegFunc([] { qz::conwriteln("upper"); }, "T_DUP", "upper");
  EXPECT_EQ(contest::exec("T_DUP"), "upper\n");
  EXPECT_EQ(contest::exec("t_dup"), "second\n");
}

TEST_F(FuncCommands, CmdlistColumns) {
  EXPECT_EQ(contest::exec("cmdlist x"), "too many args for command 'cmdlist'\n");
  EXPECT_EQ(contest::exec("cmdlist ?"), "cmdlist -- list all known commands and variables\n");
  // Names are padded to 64 columns in the list. At 70 characters this one is past that width, and
  // must appear uncut with no padding.
  const std::string longName(70, 'z');
  qz::conRegFunc([] {}, longName, "long one");
  contest::exec("alias t_cl_alias \"echo x\"");
  const std::string list = contest::exec("cmdlist");
  EXPECT_NE(list.find("\n" + longName + " -- long one\n"), std::string::npos);
  // "t_cl_alias" has 10 characters, so 54 blanks fill the column; "echo" below needs 60.
  EXPECT_NE(list.find("\nt_cl_alias" + std::string(64 - 10, ' ') + " -- alias\n"), std::string::npos);
  EXPECT_NE(list.find("\necho" + std::string(60, ' ') + " -- write string to console\n"), std::string::npos);
  // Naming an existing alias without a body removes it, so it does not stay for later tests.
  contest::exec("alias t_cl_alias");
}

TEST_F(FuncCommands, ArgumentCompleterAndReadOnlyByName) {
  int calls = 0;
  qz::conSetArgCompleter("echo", [&](qz::ConCommand &c) {
    ++calls;
    EXPECT_EQ(c.name, "echo");
  });
  // Setting a completer for an unknown name is ignored, so this closure never adds to calls.
  qz::conSetArgCompleter("no_such_command", [&](qz::ConCommand &) { ++calls; });
  qz::conClearInputLine(false);
  for (char c : std::string_view("echo a")) qz::conAddInputChar(static_cast<unsigned char>(c));
  // 9 is TAB. The text already has a blank after "echo", so completion is inside the arguments and
  // goes to that command's completer.
  qz::conAddInputChar(9);
  EXPECT_EQ(calls, 1);
  // The closure holds a reference to the local calls, so it must be taken out of the registry
  // before this test returns.
  qz::conSetArgCompleter("echo", nullptr);
  qz::conClearInputLine(false);
}

}  // namespace
