#pragma once
// Programs that the window tests run under their X server: a shell command's output, and a
// program in the background with its standard output in a file, its exit status and its
// window's X id. Every wait is bounded by the patience, so a program or tool that never
// answers fails the test instead of hanging it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qztest {

inline constexpr std::chrono::seconds kPatience{30};

// Runs a shell command and returns its standard output; cut off after the patience.
inline std::string capture(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *f = popen(("timeout 30 " + cmd).c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int st = pclose(f);
  if (status) *status = st;
  return out;
}

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class XProcess {
public:
  // Starts `exe` with `args`; `env` entries ("NAME=value") are added to the child's
  // environment.
  XProcess(std::string exe, std::vector<std::string> args, std::vector<std::string> env = {}) {
    char tmpl[] = "/tmp/xprocess-out-XXXXXX";
    const int fd = mkstemp(tmpl);
    outPath_ = tmpl;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fd, 1);
      for (std::string &e : env) putenv(e.data());
      std::vector<char *> argv{exe.data()};
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(fd);
  }
  ~XProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(outPath_.c_str());
  }
  XProcess(const XProcess &) = delete;
  XProcess &operator=(const XProcess &) = delete;

  pid_t pid() const { return pid_; }
  std::string output() const { return slurp(outPath_); }

  // The exit status once the process has ended, or -1 when it is still running at the end
  // of the patience.
  int waitExit() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // The window's X id, once it is mapped; empty when none appears.
  std::string window() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string id = capture("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string outPath_;
};

}  // namespace qztest
