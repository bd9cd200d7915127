// The command queue and its runner, "exec" scripts and the command line.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "qz/cmdcon/tests/contest.h"
#include "qz/vfs/vfs.h"

namespace {

namespace fs = std::filesystem;

// Scripts live in a directory named after the process id, so test processes running side by side
// don't overwrite each other's files.
class Queue : public ::testing::Test {
protected:
  void SetUp() override {
    qz::vfsStartup();
    contest::start();
    dir_ = fs::temp_directory_path() / ("cmdcon_queue_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  std::string script(const std::string &name, const std::string &text) {
    const fs::path p = dir_ / name;
    // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is used. An existing script of that name
    // is replaced.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(Queue, AppendingAndEmptyRuns) {
  EXPECT_FALSE(qz::conRunQueue(262144));
  EXPECT_TRUE(qz::conQueueEmpty());
  qz::concmd("");
  EXPECT_TRUE(qz::conQueueEmpty());
  {
    qz::ConsoleLockGuard lock;
    // A newline is put between entries only where one is missing: "echo b\n" gains no second one,
    // and the last entry stays open.
    qz::queueAppendLine("echo a");
    qz::queueAppendLine("echo b\n");
    qz::queueAppendLine("echo c");
    EXPECT_EQ(qz::detail::queueText(), "echo a\necho b\necho c");
    qz::concmdPrepend("echo first");
    EXPECT_EQ(qz::detail::queueText(), "echo first\necho a\necho b\necho c");
  }
  contest::Capture cap;
  EXPECT_TRUE(qz::conRunQueue(262144));
  EXPECT_EQ(cap.text(), "first\na\nb\nc\n");
}

// True means that something ran and the queue was finished. False covers both an empty queue and a
// run cut short by "wait", so it doesn't prove that the queue is empty.
TEST_F(Queue, WaitSplitsRuns) {
  contest::Capture cap;
  qz::concmd("echo a\nwait\necho b");
  EXPECT_FALSE(qz::conRunQueue(262144));
  EXPECT_EQ(cap.text(), "a\n");
  EXPECT_TRUE(qz::conRunQueue(262144));
  EXPECT_EQ(cap.text(), "a\nb\n");
  EXPECT_FALSE(qz::conRunQueue(262144));
}

TEST_F(Queue, InputChangeIsSignalled) {
  int calls = 0;
  qz::conSetInputChangedCallback([&] { ++calls; });
  const uint32_t before = qz::conInputChangeCount();
  qz::concmd("echo x");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(qz::conInputChangeCount(), before + 1);
  qz::conSetInputChangedCallback(nullptr);
  // Runs the leftover echo, so the next test finds an empty queue.
  contest::run("");
}

TEST_F(Queue, BudgetBoundsSelfQueueingText) {
  // A command that queues itself again: one pass per call with budget 0, a bounded number
  // of passes otherwise.
  int runs = 0;
  qz::conRegFunc(
      [&] {
        ++runs;
        qz::concmd("t_again");
      },
      "t_again", "queues itself");
  qz::concmd("t_again");
  // With budget 0, text queued during the pass waits for the next call.
  qz::conRunQueue(0);
  EXPECT_EQ(runs, 1);
  qz::conRunQueue(0);
  EXPECT_EQ(runs, 2);
  runs = 0;
  // Seven passes use 7 + 6 * 8 = 55 of the 56 bytes and an eighth crosses the budget; the bounds
  // below leave some slack around that.
  qz::conRunQueue(8 * 7);  // "t_again" is 7 bytes, plus its newline from the second pass on
  EXPECT_GE(runs, 6);
  EXPECT_LE(runs, 9);
  EXPECT_FALSE(qz::conQueueEmpty());
  // Registering the name again replaces the callable that refers to the local `runs`, and lets the
  // queue drain, because the new one queues nothing.
  qz::conRegFunc([] {}, "t_again", "stops");
  contest::run("");
  EXPECT_TRUE(qz::conQueueEmpty());
}

TEST_F(Queue, ExecScripts) {
  // The quote opened inside the comment carries it across the line end, so the comment ends only
  // after "still comment". A semicolon within quotes doesn't split commands.
  const std::string ok = script("ok.cfg", "echo one\r\n# comment 'quoted\n' still comment\necho \"two;three\"; echo four\n");
  EXPECT_EQ(contest::run("exec " + ok), "one\ntwo;three\nfour\n");
  // The abort marker counts only as the first word of a line, with blanks allowed before it, and
  // drops the rest of the script. With a letter attached it is an ordinary unknown command.
  struct Case {
    std::string text, out;
  } cases[] = {
      {"echo 1\n!!abort!!\necho 2\n", "1\n"},
      {"echo 1\n  \t!!abort!! trailing\necho 2\n", "1\n"},
      {"echo 1\nx !!abort!!\necho 2\n", "1\ncommand \"x\" not found\n2\n"},
      {"echo 1\n!!abort!!x\necho 2\n", "1\ncommand \"!!abort!!x\" not found\n2\n"},
      {"echo 1\n!!abort!!x\n!!abort!!", "1\ncommand \"!!abort!!x\" not found\n"},
      {"!!abort!!", ""},
      {"", ""},
      {"echo \"a\\x41\" 'b\\tc'", "aA b\tc\n"},
  };
  for (const Case &c : cases) {
    const std::string p = script("case.cfg", c.text);
    EXPECT_EQ(contest::run("exec " + p), c.out) << c.text;
  }
  const std::string missing = (dir_ / "missing.cfg").string();
  EXPECT_EQ(contest::run("exec " + missing), "ERROR loading script \"" + missing + "\"\n");
  // The second argument silences the loading error; a word that can't be read as a flag, like
  // "maybe" below, stops the command before the script is queued.
  EXPECT_EQ(contest::run("exec " + missing + " tan"), "");
  EXPECT_EQ(contest::run("exec"), "required argument #1 for command 'exec' is missing\n");
  EXPECT_EQ(contest::run("exec ?"), "exec -- execute console script (name [silent_failure_flag])\n");
  EXPECT_EQ(contest::run("exec " + ok + " maybe"), "error parsing argument #2 for command 'exec'\n");
}

TEST_F(Queue, ExecQueuesBehindWhatIsAlreadyQueued) {
  const std::string s = script("later.cfg", "echo from script");
  // The script's text goes to the end of the queue, behind the echo already waiting there.
  EXPECT_EQ(contest::run("exec " + s + "\necho queued first"), "queued first\nfrom script\n");
  // a script that runs itself: once per call with budget 0
  const std::string self = script("self.cfg", "echo again\nexec " + (dir_ / "self.cfg").string() + "\n");
  EXPECT_EQ(contest::run("exec " + self, 0), "");
  EXPECT_EQ(contest::run("", 0), "again\n");
  EXPECT_EQ(contest::run("", 0), "again\n");
  EXPECT_FALSE(qz::conQueueEmpty());
  // The queue already holds the old text, so "again" comes once more; the exec in that text then
  // reads the new file.
  script("self.cfg", "echo last\n");
  EXPECT_EQ(contest::run("", 0), "again\n");
  EXPECT_EQ(contest::run("", 0), "last\n");
  EXPECT_TRUE(qz::conQueueEmpty());
}

TEST_F(Queue, CommandLineGroups) {
  // A word starting with "+" opens a group that runs up to the next such word and is removed from
  // the arguments. "++" and "+--" close a group and vanish themselves. "--" before any group ends
  // the walk, but inside one it is plain text. Empty words are dropped, and "a;echo" goes
  // unquoted, so it splits into two commands.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    std::string out;
    bool ran;
  } cases[] = {
      {{"prog", "+r_conhistmax", "64", "+echo", "hello", "world"}, {"prog"}, "hello world\n", true},
      {{"prog", "+echo", "hello world"}, {"prog"}, "hello world\n", true},
      {{"prog", "keep", "+echo", "a", "", "b", "--", "c", "+echo", "d"}, {"prog", "keep"}, "a b -- c\nd\n", true},
      {{"prog", "--", "+echo", "no"}, {"prog", "--", "+echo", "no"}, "", false},
      {{"prog", "x", "++", "+--", "y"}, {"prog", "x", "y"}, "", false},
      {{"prog", "+echo", "a", "++", "b"}, {"prog", "b"}, "a\n", true},
      {{"prog", "+echo", "tab\there", "q\"uote", "back\\slash", "#hash"},
       {"prog"},
       "tab\there q\"uote back\\slash #hash\n",
       true},
      {{"prog", "+echo", "a;echo", "b"}, {"prog"}, "a\nb\n", true},
      {{"prog", "+", "+echo", "x"}, {"prog"}, "x\n", true},
      {{"prog", "+nosuch"}, {"prog"}, "command \"nosuch\" not found\n", true},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    contest::Capture cap;
    EXPECT_EQ(qz::conProcessArgs(args), c.ran) << c.args[1];
    EXPECT_EQ(cap.text(), c.out) << c.args[1];
    EXPECT_EQ(args, c.left) << c.args[1];
  }
  // The first case's group printed nothing, so its effect is checked here.
  EXPECT_EQ(contest::run("r_conhistmax"), "r_conhistmax 64\n");
}

TEST_F(Queue, CommandLineQuoting) {
  // The queued text of a group: words with blanks, quotes, '#', 0x7F or control bytes are
  // quoted with \x escapes; others go as they are.
  qz::conRegFunc([](std::string) {}, "t_sink", "takes one word");
  std::vector<std::string> args{"prog", "+t_sink"};
  {
    // A queued "wait" ends the walk's run at once, leaving the group's text in the queue.
    qz::ConsoleLockGuard lock;
    qz::concmd("wait");
    // The blank forces quotes around the first word, where 0x7F, the quote and the backslash
    // become \x escapes and '#' can stay. The other two words need no quotes, so even a backslash
    // passes unchanged.
    std::vector<std::string> a{"prog", "+t_sink", "a b\x7f\"\\#", "plain\\x", "\xE9"};
    qz::conProcessArgs(a);
    EXPECT_EQ(qz::detail::queueText(), "t_sink \"a b\\x7f\\x22\\x5c#\" plain\\x \xE9");
  }
  contest::run("");
  // This form compacts argv in place and lowers argc from 4 to 1, keeping the null pointer after
  // the last argument.
  int argc = 4;
  char a0[] = "prog", a1[] = "+echo", a2[] = "hi", a3[] = "rest";
  char *argv[] = {a0, a1, a2, a3, nullptr};
  contest::Capture cap;
  EXPECT_TRUE(qz::conProcessArgs(argc, argv));
  EXPECT_EQ(cap.text(), "hi rest\n");
  EXPECT_EQ(argc, 1);
  EXPECT_STREQ(argv[0], "prog");
  EXPECT_EQ(argv[1], nullptr);
}

}  // namespace
