// Words, escapes, boolean words, splitting text into commands, executing commands, aliases,
// "echo" and "wait".

#include <vector>

#include "qz/cmdcon/tests/contest.h"

namespace {

// Follows console text from single words, through splitting into commands, to execution with
// aliases and "wait". The Words and Commands tests call the parsers directly, with words() and
// commands() collecting results until the text is used up; the CmdText tests call contest::start()
// first. There contest::exec returns what one command printed, while contest::run adds text to the
// queue and returns the output of one run, so text held back by "wait" shows up in the next.
// Aliases stay registered until removed, so the order of steps within a test matters.
class CmdText : public ::testing::Test {
protected:
  void SetUp() override { contest::start(); }
};

// Reads every word of `text`; "<none>" ends the list, "!msg" stands for a thrown error.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  try {
    while (auto w = qz::conGetWord(text)) out.emplace_back(*w);
    out.push_back("<none>");
  } catch (const qz::ConParseError &e) {
    out.push_back(std::string("!") + e.what());
  }
  return out;
}

TEST(Words, ReadingAndEscapes) {
  using V = std::vector<std::string>;
  // A quote opens a quoted word only at the word's start; inside a bare word it is an ordinary
  // character. An unclosed quote ends with the text, and text glued to a closing quote becomes the
  // next word. The case with all the single-letter escapes gives its length, 9, because its first
  // decoded character is NUL and would end a C string.
  struct Case {
    std::string text;
    V out;
  } cases[] = {
      {"", {"<none>"}},
      {"  \t\n ", {"<none>"}},
      {"abc def", {"abc", "def", "<none>"}},
      {"a\"b c'd", {"a\"b", "c'd", "<none>"}},
      {"\"a b\" 'c d'", {"a b", "c d", "<none>"}},
      {"\"\"", {"", "<none>"}},
      {"\"a\\x41b\" c", {"aAb", "c", "<none>"}},
      {"'\\\"\\'\\\\'", {"\"'\\", "<none>"}},
      {"\"\\0\\a\\b\\e\\f\\n\\r\\t\\v\"", {std::string("\0\a\b\x1b\f\n\r\t\v", 9), "<none>"}},
      {"\"\\X4a\\x4A\"", {"JJ", "<none>"}},
      {"\"unterminated", {"unterminated", "<none>"}},
      {"\"unterminated\\t", {"unterminated\t", "<none>"}},
      {"\"ends in backslash\\", {"ends in backslash\\", "<none>"}},
      {"\"\\x4\"", {"!invalid hex escape"}},
      {"\"\\x", {"!invalid hex escape"}},
      {"\"\\x4", {"!invalid hex escape"}},
      {"\"\\xg0\"", {"!invalid hex escape"}},
      {"\"\\q\"", {"!invalid escape char"}},
      {"\"glued\"x", {"glued", "x", "<none>"}},
  };
  for (const Case &c : cases) EXPECT_EQ(words(c.text), c.out) << c.text;

  // The flag tells whether escapes were decoded in the word just read, not whether it was quoted.
  // Each call must write it, so the second word sets it back to false.
  std::string_view t = "\"a\\tb\" \"plain\" bare";
  bool decoded = false;
  qz::conGetWord(t, &decoded);
  EXPECT_TRUE(decoded);
  qz::conGetWord(t, &decoded);
  EXPECT_FALSE(decoded);
  qz::conGetWord(t, &decoded);
  EXPECT_FALSE(decoded);
}

TEST(Words, EscapeAtTheVeryEndReadsNothingBeyond) {
  // Exactly sized heap copies: a read past the end is caught by the address sanitizer.
  for (const char *s : {"\"\\", "\"\\x", "\"\\x4", "'\\X"}) {
    const std::string_view src(s);
    std::vector<char> exact(src.begin(), src.end());
    std::string_view t(exact.data(), exact.size());
    // The outcome does not matter here: a lone final backslash yields a word, while the cut-off
    // hex escapes throw.
    try {
      qz::conGetWord(t);
    } catch (const qz::ConParseError &) {
    }
    // conGetWord has advanced t, so splitting starts again on a fresh view. nextCommand does not
    // decode escapes, so even a malformed one stays in the command and the full length comes back.
    std::string_view c(exact.data(), exact.size());
    auto cmd = qz::nextCommand(c);
    ASSERT_TRUE(cmd.has_value());
    EXPECT_EQ(cmd->size(), src.size());
    EXPECT_TRUE(c.empty());
  }
}

TEST(Words, BooleanWords) {
  // allow admits numbers beside the words. A rejected text gives value false with ok false, so
  // only ok separates it from a real "off". Case and surrounding blanks are ignored, but "truee"
  // shows that the whole word must match.
  struct Case {
    const char *w;
    bool allow, ok, value;
  } cases[] = {
      {"f", false, true, false},    {"N", false, true, false},   {"no", false, true, false},
      {"off", false, true, false},  {"ONA", false, true, false}, {"false", false, true, false},
      {"t", false, true, true},     {"y", false, true, true},    {"On", false, true, true},
      {"tan", false, true, true},   {"yes", false, true, true},  {"TRUE", false, true, true},
      {" tan ", false, true, true}, {"0", false, false, false},  {"0", true, true, false},
      {"1", true, true, true},      {"-1", true, true, true},    {"42", true, true, true},
      {"2", true, false, false},    {"truee", true, false, false}, {"falsey", false, false, false},
      {"", true, false, false},
  };
  for (const Case &c : cases) {
    // Starts as the opposite of the expected result, so the parser has to write it.
    bool ok = !c.ok;
    EXPECT_EQ(qz::conParseBool(c.w, c.allow, ok), c.value) << c.w;
    EXPECT_EQ(ok, c.ok) << c.w;
  }
}

std::vector<std::string> commands(std::string_view text) {
  std::vector<std::string> out;
  while (auto c = qz::nextCommand(text)) out.emplace_back(*c);
  return out;
}

TEST(Commands, Splitting) {
  using V = std::vector<std::string>;
  // Semicolons and newlines split only outside quotes. Blanks before a command go, but those after
  // it stay, as in "echo x  ". Quotes and escapes are passed on undecoded, and an escaped quote
  // does not close its string. A '#' starts a comment even inside a bare word, yet quotes still
  // count within the comment: the one in "it's" carries it over the newline up to the next
  // apostrophe, so only "run" is left.
  struct Case {
    std::string text;
    V out;
  } cases[] = {
      {"", {}},
      {" ;; \n ", {}},
      {"a;b\nc", {"a", "b", "c"}},
      {"echo x  ;", {"echo x  "}},
      {"echo \"a;b\" 'c\nd';e", {"echo \"a;b\" 'c\nd'", "e"}},
      {"echo \"a\\\";b\";c", {"echo \"a\\\";b\"", "c"}},
      {"echo '\\x27';c", {"echo '\\x27'", "c"}},
      {"# one\n# two\n\ncmd", {"cmd"}},
      {"a # trailing\nb", {"a ", "b"}},
      {"a#x\nb", {"a", "b"}},
      {"# comment \"with\nquoted newline\"\nb", {"b"}},
      {"# it's a comment\nskipped\n'\nrun", {"run"}},
      {"#only", {}},
      {"echo \"open;quote", {"echo \"open;quote"}},
  };
  for (const Case &c : cases) EXPECT_EQ(commands(c.text), c.out) << c.text;
}

TEST_F(CmdText, Execution) {
  // An unknown name is printed with its ';' escaped as \x3b, while a parse failure repeats the
  // command as typed. In the substitution case an unknown variable stays as written, a command
  // that is no variable gains a '!', "$$" becomes one '$', "${}" becomes nothing and an unclosed
  // brace is closed in the output.
  struct Case {
    const char *cmd;
    const char *out;
  } cases[] = {
      {"nosuch 1 2", "command \"nosuch\" not found\n"},
      {"\"no;such\"", "command \"no\\x3bsuch\" not found\n"},
      {"   ", ""},
      {"echo", "\n"},
      {"echo ?", "echo -- write string to console\n"},
      {"echo \"a\\x41b\" c", "aAb c\n"},
      {"echo  many   blanks\t here ", "many blanks here\n"},
      {"echo \"\"", "\n"},
      {"echo \"a\\x4\"", "error executing console command:\n echo \"a\\x4\"\n"},
      {"echo \"\\q\"", "error executing console command:\n echo \"\\q\"\n"},
      {"echo $r_conhistmax ${r_conhistmax}x", "128 128x\n"},
      {"echo ${nosuch} ${echo} a$-b cost$ $$5 $ ${} ${unclosed", "${nosuch} ${!echo} a-b cost$ $5 $  ${unclosed}\n"},
      {"echo $console_dump/$con_bufmaxsize", "none/262144\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(contest::exec(c.cmd), c.out) << c.cmd;
}

TEST_F(CmdText, AliasCommand) {
  // The cases run in order and build on each other. An empty body removes an existing alias but
  // creates an empty one for a new name, so the first "alias t_empty" defines it and the later one
  // with "" removes it.
  struct Case {
    const char *cmd;
    const char *out;
  } cases[] = {
      {"alias ?", "alias -- set or remove alias\n"},
      {"alias", "alias what?\n"},
      {"alias \"\" x", "alias what?\n"},
      {"alias echo \"x\"", "can't change existing command/var to alias: echo\n"},
      {"alias t_a body extra", "too many arguments to `alias` command\n"},
      {"alias t_al2 \"echo one;echo two\"", ""},
      {"t_al2", "one\ntwo\n"},
      {"alias t_al2 \"  echo again  \"", ""},
      {"t_al2", "again\n"},
      {"alias t_empty", ""},
      {"t_empty", ""},
      {"alias t_empty \"\"", ""},
      {"t_empty", "command \"t_empty\" not found\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(contest::exec(c.cmd), c.out) << c.cmd;
  // One character over the limit; the 128-character name below is still accepted.
  const std::string longName(129, 'n');
  EXPECT_EQ(contest::exec("alias " + longName + " x"), "alias name too long: " + longName + "\n");
  EXPECT_FALSE(qz::conHasCommand(longName));
  EXPECT_EQ(contest::exec("alias " + std::string(128, 'n') + " x"), "");
  // an alias body too big for its buffer
  const std::string big(65536, 'x');
  EXPECT_EQ(contest::exec("alias t_big \"" + big + "\""), "error executing console command:\n alias t_big \"" + big + "\"\n");
}

TEST_F(CmdText, AliasRemovalLeavesOtherNames) {
  contest::exec("alias t_rm1 \"echo 1\"");
  contest::exec("alias t_rm2 \"echo 2\"");
  const std::vector<std::string> before = qz::conSortedNames();
  contest::exec("alias t_rm1");
  const std::vector<std::string> after = qz::conSortedNames();
  EXPECT_EQ(after.size() + 1, before.size());
  const std::string list = contest::exec("cmdlist");
  EXPECT_EQ(list.find("t_rm1"), std::string::npos);
  EXPECT_NE(list.find("t_rm2"), std::string::npos);
  // The newline before and the blank after tie the match to a whole name in the first column, so a
  // name that begins a longer one is not counted twice.
  for (const std::string &n : after) EXPECT_EQ(list.find("\n" + n + " "), list.rfind("\n" + n + " ")) << n;
}

TEST_F(CmdText, AliasNameIsCopiedBeforeTheBodyIsRead) {
  // Both words are decoded into the shared word buffer; the name must survive the body.
  EXPECT_EQ(contest::exec("alias \"t_\\x77n\" \"echo\\x20decoded\""), "");
  // \x77 is 'w' and \x20 is a blank, so the alias is t_wn with the body "echo decoded".
  EXPECT_EQ(contest::exec("t_wn"), "decoded\n");
}

TEST_F(CmdText, AliasThatRedefinesItselfWhileRunning) {
  // The inner quotes are escaped so that they survive the outer word and quote the new body when
  // t_self runs. The running expansion must keep its old text after the alias is replaced; the new
  // body counts from the next call.
  contest::exec("alias t_self \"alias t_self \\\"echo new body\\\";echo old body;echo still old\"");
  EXPECT_EQ(contest::exec("t_self"), "old body\nstill old\n");
  EXPECT_EQ(contest::exec("t_self"), "new body\n");
  // Here the alias removes itself while it runs, and the rest of its body must still be executed.
  contest::exec("alias t_gone \"alias t_gone;echo after removal\"");
  EXPECT_EQ(contest::exec("t_gone"), "after removal\n");
  EXPECT_FALSE(qz::conHasCommand("t_gone"));
}

TEST_F(CmdText, AliasExpansionLimits) {
  // Each level prints one line and then expands itself again. 128 nested expansions succeed and
  // the next is refused, giving 128 lines and a single error.
  contest::exec("alias t_rec \"echo r;t_rec\"");
  std::string expect;
  for (int i = 0; i < 128; ++i) expect += "r\n";
  expect += "error executing console command:\n t_rec\n";
  EXPECT_EQ(contest::exec("t_rec"), expect);

  // a 4000-byte body: 65 expansions fit in 262144 bytes, the 66th does not
  // (the alias command trims the body, so the padding sits between the commands)
  std::string body = "echo b;";
  // The 8 is the length of ";t_big4k". With the 7 bytes of "echo b;" the padding is 3985 blanks,
  // and 7 + 3985 + 8 makes 4000.
  body += std::string(4000 - body.size() - 8, ' ') + ";t_big4k";
  ASSERT_EQ(body.size(), 4000u);
  contest::exec("alias t_big4k \"" + body + "\"");
  expect.clear();
  for (int i = 0; i < 65; ++i) expect += "b\n";
  expect += "error executing console command:\n t_big4k\n";
  EXPECT_EQ(contest::exec("t_big4k"), expect);

  // sibling expansions start from the same count
  contest::exec("alias t_leaf \"echo leaf\"");
  contest::exec("alias t_wide \"t_leaf;t_leaf;t_leaf\"");
  EXPECT_EQ(contest::exec("t_wide"), "leaf\nleaf\nleaf\n");
}

TEST_F(CmdText, AliasBodyComments) {
  // The newlines sit inside the quoted body, so the alias command itself is not split; they
  // separate commands and end comments only when t_cm is expanded.
  contest::exec("alias t_cm \"echo 1\n# c1\n# c2\n\necho 2\n#c3\n\necho 3\"");
  EXPECT_EQ(contest::exec("t_cm"), "1\n2\n3\n");
  // an apostrophe in a comment opens a quoted stretch that swallows the lines up to the next one
  contest::exec("alias t_cmq \"echo 1\n# it's\necho hidden\n' closes\necho 4\"");
  EXPECT_EQ(contest::exec("t_cmq"), "1\n4\n");
}

TEST_F(CmdText, WaitInsideAliases) {
  contest::exec("alias t_w \"echo 1;wait;echo 2\"");
  // "wait" ends this run. The rest of the alias must go ahead of what was already queued, so the
  // next run prints 2 before 3.
  EXPECT_EQ(contest::run("t_w\necho 3", 262144), "1\n");
  EXPECT_EQ(contest::run("", 262144), "2\n3\n");
  EXPECT_TRUE(qz::conQueueEmpty());

  // wait met twice along one command: the later deferred text joins the earlier one
  contest::exec("alias t_in \"echo i1;wait;echo i2\"");
  contest::exec("alias t_out \"t_in;echo o1;wait;# note\n echo o2\"");
  // The inner "wait" holds back only the rest of t_in, and t_out carries on to print o1 in the
  // same run. Its own "wait" then adds "echo o2" after the waiting "echo i2", and both precede the
  // queued tail.
  EXPECT_EQ(contest::run("t_out\necho tail"), "i1\no1\n");
  EXPECT_EQ(contest::run(""), "i2\no2\ntail\n");

  // The result tells whether the command met a "wait", even one inside an alias.
  EXPECT_TRUE(qz::conExecuteCommand("wait"));
  EXPECT_FALSE(qz::conExecuteCommand("echo -"));
  contest::exec("alias t_wonly \"echo a;wait\"");
  EXPECT_TRUE(qz::conExecuteCommand("t_wonly"));
  // A true result does not imply leftover text: nothing follows the "wait" in t_wonly.
  EXPECT_TRUE(qz::conDeferredText().empty());
}

// What "wait" leaves behind starts at the next command's first word; blanks and whole comment
// lines before it are dropped, and a tail of nothing else leaves nothing to queue.
TEST_F(CmdText, TextAfterWait) {
  struct Case {
    const char *body, *deferred;
  } cases[] = {
      {"echo 1;wait;   echo 2", "echo 2"},
      {"echo 1;wait\n\t \n  echo 2 ; echo 3", "echo 2 ; echo 3"},
      {"echo 1;wait;# note\n# more\n echo 2", "echo 2"},
      {"echo 1;wait # trailing\necho 2", "echo 2"},
      {"echo 1;wait;# only a comment", ""},
      {"echo 1;wait\n# c1\n\n# c2\n  ", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    contest::exec(std::string("alias t_tail \"") + c.body + "\"");
    // Deferred text is shared state that later text is appended to, so a leftover would spoil the
    // comparison.
    qz::conSetDeferredText({});
    EXPECT_TRUE(qz::conExecuteCommand("t_tail"));
    EXPECT_EQ(qz::conDeferredText(), c.deferred);
    // A direct call leaves its deferred text in place; it is cleared here so that the queue run
    // below starts with none.
    qz::conSetDeferredText({});
    // From the queue: a comment-only tail queues nothing for the next run.
    EXPECT_EQ(contest::run("t_tail", 262144), "1\n");
    // Compares the first character with NUL, which is true just for the cases with an empty
    // deferred text.
    EXPECT_EQ(qz::conQueueEmpty(), *c.deferred == 0);
    // Runs what is still queued, such as "echo 2", so that it does not print during the next case.
    contest::run("");
    contest::exec("alias t_tail");
  }
}

}  // namespace
