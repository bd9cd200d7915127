// The input line: editing codes, history and TAB completion.

#include "qz/cmdcon/tests/contest.h"

namespace {

// Each test starts with an empty line and an empty history, because the console's state is shared
// and outlives a single test.
class Input : public ::testing::Test {
protected:
  void SetUp() override {
    contest::start();
    // An empty history: a limit of 0 (reachable by toggling) drops every entry at the end of a run.
    contest::run("r_conhistmax 128;r_conhistmax toggle");
    // This has to be a separate run: old entries are dropped only when a run ends, so setting 128
    // back in the run above would leave them in place.
    contest::run("r_conhistmax 128");
    qz::conClearInputLine(false);
    qz::conAddInputChar(2);  // stop browsing
    // Passing true stores the line in the history, while false discards it; an empty line stores
    // nothing, so the history stays empty.
    qz::conClearInputLine(true);
  }
  void TearDown() override { qz::conClearInputLine(false); }
  static void type(std::string_view s) {
    // Without the cast, a byte such as 0xE9 would be sign-extended into a huge code where char is
    // signed.
    for (char c : s) qz::conAddInputChar(static_cast<unsigned char>(c));
  }
  static std::string line() { return std::string(qz::conInputText()); }
  // The first clear throws away leftovers, so exactly `s` is stored.
  static void enter(std::string_view s) {
    qz::conClearInputLine(false);
    type(s);
    qz::conClearInputLine(true);
  }
};

// Code 3 moves left, 4 right, 5 to the start and 6 to the end; 8 deletes before the cursor, 12 at
// it, and 25 empties the line. Two moves left from 5 put the cursor at 3, so X lands between the
// two l's.
TEST_F(Input, Editing) {
  type("hello");
  EXPECT_EQ(qz::conInputCursor(), 5u);
  qz::conAddInputChar(3);
  qz::conAddInputChar(3);
  qz::conAddInputChar('X');
  EXPECT_EQ(line(), "helXlo");
  qz::conAddInputChar(8);
  EXPECT_EQ(line(), "hello");
  qz::conAddInputChar(12);
  EXPECT_EQ(line(), "helo");
  qz::conAddInputChar(5);
  EXPECT_EQ(qz::conInputCursor(), 0u);
  qz::conAddInputChar(8);  // nothing before the cursor
  EXPECT_EQ(line(), "helo");
  qz::conAddInputChar(6);
  EXPECT_EQ(qz::conInputCursor(), 4u);
  qz::conAddInputChar(12);  // nothing at the cursor
  qz::conAddInputChar(4);
  EXPECT_EQ(qz::conInputCursor(), 4u);
  // 0x7F is still accepted as text, while 0x1F just below the blank is not and has no editing
  // action.
  qz::conAddInputChar(0x7F);
  qz::conAddInputChar(0x80);  // outside the typed range: ignored
  qz::conAddInputChar(0x1F);
  EXPECT_EQ(line(), "helo\x7f");
  qz::conAddInputChar(25);
  EXPECT_EQ(line(), "");
  EXPECT_EQ(qz::conInputCursor(), 0u);
}

// Code 28 first skips blanks to the left of the cursor, then removes the word before them, so the
// second press takes the three blanks and "echo" together.
TEST_F(Input, DeleteWordLeft) {
  type("echo   hello");
  qz::conAddInputChar(28);
  EXPECT_EQ(line(), "echo   ");
  qz::conAddInputChar(28);
  EXPECT_EQ(line(), "");
  type("a b c");
  // Two moves left put the cursor at 3, just after the b; removing it leaves both blanks and the
  // cursor at 2.
  qz::conAddInputChar(3);
  qz::conAddInputChar(3);
  qz::conAddInputChar(28);
  EXPECT_EQ(line(), "a  c");
  EXPECT_EQ(qz::conInputCursor(), 2u);
}

TEST_F(Input, LineLimitAndChangeSignals) {
  int calls = 0;
  qz::conSetInputChangedCallback([&] { ++calls; });
  const uint32_t c0 = qz::conInputChangeCount();
  type(std::string(4097, 'x'));
  EXPECT_EQ(qz::conInputText().size(), 4096u);
  EXPECT_EQ(qz::conInputChangeCount(), c0 + 4096);  // the refused byte signals nothing
  EXPECT_EQ(calls, 4096);
  EXPECT_FALSE(qz::inputInsertText("y"));
  // Empty text is refused like text that doesn't fit, and neither signals: the count below rises
  // by one, for the cursor move alone.
  EXPECT_FALSE(qz::inputInsertText(""));
  qz::conAddInputChar(3);  // a cursor move is a change too
  EXPECT_EQ(calls, 4097);
  // The callback refers to the local counter, so it must go before the test returns and TearDown
  // clears the line.
  qz::conSetInputChangedCallback(nullptr);
}

TEST_F(Input, History) {
  enter("first");
  enter("second");
  enter("  first  ");  // equal after trimming: the old entry moves to the newest place
  enter("   ");
  ASSERT_EQ(qz::conHistoryCount(), 2u);
  // Index 0 is the newest entry, and an index past the oldest gives empty text instead of failing.
  EXPECT_EQ(qz::historyText(0), "first");
  EXPECT_EQ(qz::historyText(1), "second");
  EXPECT_EQ(qz::historyText(2), "");
  // The searched text is trimmed too, and -1 means no entry.
  EXPECT_EQ(qz::historyFind(" second"), 1);
  EXPECT_EQ(qz::historyFind(""), -1);

  // Code 1 steps to older entries and 2 to newer ones.
  qz::conAddInputChar(1);
  EXPECT_EQ(line(), "first");
  qz::conAddInputChar(1);
  EXPECT_EQ(line(), "second");
  qz::conAddInputChar(1);  // past the oldest: unchanged
  EXPECT_EQ(line(), "second");
  qz::conAddInputChar(2);
  EXPECT_EQ(line(), "first");
  EXPECT_EQ(qz::conInputCursor(), 5u);
  qz::conAddInputChar(2);  // from the newest: empty
  EXPECT_EQ(line(), "");
  type("typed");
  qz::conAddInputChar(2);  // below -1: nothing
  EXPECT_EQ(line(), "typed");

  // long texts are kept whole, up to 65536 bytes
  qz::conClearInputLine(false);
  enter(std::string(300, 'L'));
  EXPECT_EQ(qz::historyText(0), std::string(300, 'L'));
  // Added directly, since the input line stops at 4096 bytes and could never deliver a text this
  // long.
  qz::conHistoryAdd(std::string(70000, 'H'));
  EXPECT_EQ(qz::historyText(0).size(), 65536u);
}

TEST_F(Input, HistoryLimit) {
  for (int i = 0; i < 10; ++i) enter("cmd" + std::to_string(i));
  contest::run("r_conhistmax 2;echo x");
  ASSERT_EQ(qz::conHistoryCount(), 2u);
  EXPECT_EQ(qz::historyText(0), "cmd9");
  EXPECT_EQ(qz::historyText(1), "cmd8");
  enter("cmd10");  // the oldest goes to make room
  EXPECT_EQ(qz::conHistoryCount(), 2u);
  EXPECT_EQ(qz::historyText(0), "cmd10");
  EXPECT_EQ(qz::historyText(1), "cmd9");
  contest::run("r_conhistmax 1");
  enter("only");
  EXPECT_EQ(qz::conHistoryCount(), 1u);
  EXPECT_EQ(qz::historyText(0), "only");
  // toggling stores 0, below the minimum: the history empties and takes nothing
  contest::run("r_conhistmax toggle");
  EXPECT_EQ(qz::conHistoryCount(), 0u);
  enter("nothing kept");
  EXPECT_EQ(qz::conHistoryCount(), 0u);
  contest::run("r_conhistmax toggle;r_conhistmax 128");
  enter("back");
  EXPECT_EQ(qz::historyText(0), "back");
}

TEST_F(Input, BrowsingAfterTheHistoryShrankComesBack) {
  for (int i = 0; i < 6; ++i) enter("h" + std::to_string(i));
  qz::conClearInputLine(false);
  // Positions count from the newest: h5 is 0, so five steps end at position 4, which is h1.
  for (int i = 0; i < 5; ++i) qz::conAddInputChar(1);
  EXPECT_EQ(line(), "h1");
  contest::run("r_conhistmax 2");
  // The position now lies beyond the oldest entry: "newer" steps down without an entry
  // until it meets one again.
  struct Step {
    uint32_t code;
    const char *line;
  } steps[] = {{2, "h1"}, {2, "h1"}, {2, "h4"}, {2, "h5"}, {2, ""}, {1, "h5"}, {1, "h4"}, {1, "h4"}};
  // Only h5 and h4 remain, at 0 and 1. From 4, the first two steps reach 3 and 2 and keep the old
  // text, the third finds h4, and the fifth leaves browsing with an empty line.
  for (const Step &s : steps) {
    qz::conAddInputChar(s.code);
    EXPECT_EQ(line(), s.line);
  }
  contest::run("r_conhistmax 128");
}

TEST_F(Input, CompleteCommandNames) {
  // Static, because the registered variables still refer to this storage after the test returns.
  static float a = 0;
  static int32_t h = 0;
  qz::conRegVar(a, "t_cqalpha", "");
  qz::conRegVar(h, "t_cqheight", "");
  type("t_cq");
  contest::Capture cap;
  // Both names share no more than the typed "t_cq", so the line stays and the candidates are
  // printed.
  qz::conAddInputChar(9);
  EXPECT_EQ(line(), "t_cq");
  EXPECT_EQ(cap.text(), "----------------\nt_cqalpha\nt_cqheight\n");
  qz::conClearInputLine(false);

  type("cmdl");
  qz::conAddInputChar(9);
  EXPECT_EQ(line(), "cmdlist ");
  qz::conClearInputLine(false);

  // A name already typed in full is listed and gets no blank.
  type("cmdlist");
  contest::Capture cap2;
  qz::conAddInputChar(9);
  EXPECT_EQ(line(), "cmdlist");
  EXPECT_EQ(cap2.text(), "----------------\ncmdlist\n");
  qz::conClearInputLine(false);

  // a blank already at the cursor is stepped over
  type("cmdl x");
  // The cursor goes from 6 to 4, "ist" takes it to 7, and stepping over the existing blank gives
  // 8.
  for (int i = 0; i < 2; ++i) qz::conAddInputChar(3);
  qz::conAddInputChar(9);
  EXPECT_EQ(line(), "cmdlist x");
  EXPECT_EQ(qz::conInputCursor(), 8u);
  qz::conClearInputLine(false);

  contest::Capture cap3;
  type("zz_nothing");
  qz::conAddInputChar(9);
  EXPECT_EQ(cap3.text(), "");
}

TEST_F(Input, TabAtTheStartListsEveryName) {
  contest::Capture cap;
  qz::conAddInputChar(9);
  EXPECT_EQ(cap.text(), "");
  qz::conAddInputChar(9);
  const std::string list = cap.text();
  EXPECT_EQ(list.rfind("----------------\n", 0), 0u);
  EXPECT_NE(list.find("\ncmdlist\n"), std::string::npos);
  EXPECT_NE(list.find("\necho\n"), std::string::npos);
  // another key in between starts the count again
  contest::Capture cap2;
  // Code 4 moves nothing on an empty line, yet it still breaks the pair of TABs.
  qz::conAddInputChar(4);
  qz::conAddInputChar(9);
  qz::conAddInputChar(4);
  qz::conAddInputChar(9);
  EXPECT_EQ(cap2.text(), "");
}

TEST_F(Input, ArgumentCompleters) {
  static bool flag = false;
  qz::conRegVar(flag, "t_flag", "");
  type("t_flag ");
  contest::Capture cap;
  qz::conAddInputChar(9);
  EXPECT_EQ(cap.text(), "  toggle?\n");
  type("to");
  qz::conAddInputChar(9);
  EXPECT_EQ(line(), "t_flag toggle ");
  qz::conClearInputLine(false);
  type("t_flag x");
  qz::conAddInputChar(9);
  EXPECT_EQ(line(), "t_flag x");
  qz::conClearInputLine(false);

  // A single match is completed with a blank; several extend the word to their common part and are
  // listed. Matching ignores case and keeps the typed letters, so STDE becomes STDErr. An open
  // quote or a second argument gets no completion.
  struct Case {
    const char *typed, *line, *out;
  } cases[] = {
      {"console_dump ", "console_dump ", "console_dump:\n  none\n  stdout\n  stderr\n"},
      {"console_dump n", "console_dump none ", ""},
      {"console_dump st", "console_dump std", "console_dump:\n  stdout\n  stderr\n"},
      {"console_dump STDE", "console_dump STDErr ", ""},
      {"console_dump x", "console_dump x", "console_dump: ???\n"},
      {"console_dump \"n", "console_dump \"n", ""},
      {"console_dump n x", "console_dump n x", ""},
  };
  for (const Case &c : cases) {
    qz::conClearInputLine(false);
    type(c.typed);
    contest::Capture cc;
    qz::conAddInputChar(9);
    EXPECT_EQ(line(), c.line) << c.typed;
    EXPECT_EQ(cc.text(), c.out) << c.typed;
  }
}

}  // namespace
