// Console text end to end: the conrun tool started as a separate process.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the conrun binary in a child process and checks what a user would see: the text on each
// standard stream and the exit status. conrun() forks with both streams on pipes, readAll() drains
// them until the child's ends close, and the status is collected last. The tests compare the
// captured text with expectations that crlf() has turned into the console's line endings, or that
// spell them out. Tests that need files or an empty directory create one named after the process
// id and delete it afterwards.
struct Result {
  std::string out, err;
  int status = -1;
};

// Every executable lands in the build directory: conrun sits beside this test.
std::string conrunPath() { return (fs::canonical("/proc/self/exe").parent_path() / "conrun").string(); }

// Appends until read() returns 0 or fails. End of file arrives only once all copies of the pipe's
// writing end are closed, in the parent as well as in the child.
void readAll(int fd, std::string &to) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) to.append(buf, static_cast<size_t>(n));
}

// Runs conrun with `args` in `dir`; with `closedStdout` its standard output is a pipe whose
// reading end is already closed.
Result conrun(const std::vector<std::string> &args, const fs::path &dir = fs::temp_directory_path(),
              bool closedStdout = false) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  // Closed before the fork so that the child does not inherit a reading end. A copy left open
  // there would keep the pipe alive, and the child's writes would not fail.
  if (closedStdout) close(out[0]);
  const std::string path = conrunPath();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Descriptors 1 and 2 now hold the pipes, so the originals and the reading ends can go before
    // the new program starts.
    close(out[1]);
    close(err[1]);
    if (!closedStdout) close(out[0]);
    close(err[0]);
    // 98 and 99 mark a failed chdir or exec apart from the 0 the tests expect. _exit skips the
    // exit handlers and buffered output copied from the test process.
    if (chdir(dir.c_str()) != 0) _exit(98);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(99);
  }
  // Without these two closes the parent would itself hold the writing ends open and readAll()
  // would wait forever.
  close(out[1]);
  close(err[1]);
  Result r;
  if (!closedStdout) {
    readAll(out[0], r.out);
    close(out[0]);
  }
  readAll(err[0], r.err);
  close(err[0]);
  int st = 0;
  // Waiting comes after the reading: a child that fills a pipe blocks until someone drains it, so
  // waiting first could hang.
  waitpid(pid, &st, 0);
  // A death by signal is moved above the exit code range of 0 to 255; SIGPIPE, signal 13, would
  // show as 1013.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return r;
}

// "\n" in the expectations stands for the CR LF the copy writes.
std::string crlf(std::string_view s) {
  std::string o;
  for (char c : s) {
    if (c == '\n') o += "\r\n";
    else o += c;
  }
  return o;
}

// Each row gets a new process, so settings do not carry over: one row sets r_conhistmax to 64 and
// the next still reads 128.
TEST(Conrun, Texts) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, ""},
      {{"+echo", "hello"}, "hello\n"},
      {{"+uvar_create", "int", "i", "+i", "0b101", "+i"}, "i 5\n"},
      {{"+exec", "missing.cfg"}, "ERROR loading script \"missing.cfg\"\n"},
      {{"+exec", "missing.cfg", "1"}, ""},
      {{"+echo", "?"}, "echo -- write string to console\n"},
      {{"+alias", "?"}, "alias -- set or remove alias\n"},
      {{"+cmdlist", "?"}, "cmdlist -- list all known commands and variables\n"},
      {{"+exec", "?"}, "exec -- execute console script (name [silent_failure_flag])\n"},
      {{"+exec"}, "required argument #1 for command 'exec' is missing\n"},
      {{"+exec", "a", "1", "c"}, "too many args for command 'exec'\n"},
      {{"+exec", "a", "b"}, "error parsing argument #2 for command 'exec'\n"},
      {{"+uvar_create", "?"}, "uvar_create -- create user convar: userconvar \"<type> <name>\"; type is <int|str|bool|float|double>\n"},
      {{"+uvar_remove", "?"}, "uvar_remove -- remove user convar: killuserconvar \"<name>\"\n"},
      {{"+r_conhistmax", "?"}, "r_conhistmax -- maximum commands in console input history\n"},
      {{"+con_bufmaxsize", "?"}, "con_bufmaxsize -- maximum size of console output buffer\n"},
      {{"+con_bufsize"}, "con_bufsize 8192\n"},
      {{"+console_dump"}, "console_dump stdout\n"},
      {{"+r_conhistmax", "64", "+echo", "hello", "world", "+r_conhistmax"}, "hello world\nr_conhistmax 64\n"},
      {{"+echo", "hello world", "$r_conhistmax"}, "hello world 128\n"},
      {{"+echo", "a", "--", "+echo", "b"}, "a --\nb\n"},
      {{"--", "+echo", "b"}, ""},
      {{"plain", "+echo", "x", "++", "+echo", "y"}, "x\ny\n"},
      {{"+echo", "a;echo", "b"}, "a\nb\n"},
      {{"+echo", "\"q\"", "#h", "t\tt"}, "\"q\" #h t\tt\n"},
      {{"+echo", "'quoted"}, "quoted\n"},
      {{"+nosuch"}, "command \"nosuch\" not found\n"},
      {{"+alias", "x", "echo 1;wait;echo 2", "+x", "+echo", "3"}, "1\n2\n3\n"},
      {{"+uvar_create", "float", "f", "+f", "+echo", "$f"}, "f nan\nnan\n"},
      {{"+con_bufmaxsize", "5", "+con_bufmaxsize"}, "con_bufmaxsize 8192\n"},
  };
  // An empty directory of its own, so that "missing.cfg" is surely missing.
  const fs::path dir = fs::temp_directory_path() / ("conrun_texts_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const Case &c : cases) {
    const Result r = conrun(c.args, dir);
    std::string what;
    for (const std::string &a : c.args) what += a + " ";
    EXPECT_EQ(r.out, crlf(c.out)) << what;
    // Console errors such as an unknown command belong to standard output and leave the status at
    // 0.
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.status, 0) << what;
  }
  fs::remove_all(dir);
}

TEST(Conrun, ConsoleDumpTargets) {
  Result r = conrun({"+console_dump", "stderr", "+echo", "to stderr", "+console_dump"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "to stderr\r\nconsole_dump stderr\r\n");
  r = conrun({"+console_dump", "none", "+echo", "nowhere"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Text written while the target is none is not replayed later: "a" stays lost after the switch
  // to stdout.
  r = conrun({"+console_dump", "none", "+echo", "a", "+console_dump", "stdout", "+echo", "b"});
  EXPECT_EQ(r.out, "b\r\n");
}

TEST(Conrun, ScriptsAndExecFromScripts) {
  const fs::path dir = fs::temp_directory_path() / ("conrun_scripts_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Each temporary stream is closed at the end of its statement, so the scripts are complete on
  // disk before conrun starts.
  std::ofstream(dir / "main.cfg") << "# a script\n"
                                     "echo \"quoted; \\x41\" 'it''s'\n"
                                     "alias greet \"echo hi;echo there\"\n"
                                     "greet ; exec sub.cfg\n"
                                     "echo after exec\n"
                                     "  !!abort!!\n"
                                     "echo never\n";
  std::ofstream(dir / "sub.cfg") << "echo from sub\n";
  const Result r = conrun({"+exec", "main.cfg", "+echo", "next"}, dir);
  // "after exec" precedes "from sub" because the nested script runs only after the rest of
  // main.cfg, yet still before the command line's next command. The !!abort!! line drops what
  // follows it in the script.
  EXPECT_EQ(r.out, crlf("quoted; A it s\nhi\nthere\nafter exec\nfrom sub\nnext\n"));
  EXPECT_EQ(r.status, 0);
  fs::remove_all(dir);
}

// The 200 lines go to a pipe nobody can read. Only the status matters here; r.out stays empty
// because conrun() skips reading it.
TEST(Conrun, ClosedOutputPipeIsNotFatal) {
  std::vector<std::string> args;
  for (int i = 0; i < 200; ++i) {
    args.push_back("+echo");
    args.push_back("line " + std::to_string(i));
  }
  const Result r = conrun(args, fs::temp_directory_path(), true);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
