#pragma once
// An Xvfb server that a test process starts for itself on the first free display (reported
// back through -displayfd), with DISPLAY and Mesa's software renderer set for the process and
// its children. Tests ask ok() and skip with error() when no X server can be started here.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace qztest {

class XServer {
public:
  static XServer &instance() {
    static XServer server;
    return server;
  }
  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string &error() const { return error_; }
  const std::string &display() const { return display_; }

private:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      error_ = "fork failed";
      close(fds[0]);
      return;
    }
    // Bounded, so a server that never answers fails the test instead of hanging it.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start (is it installed?)";
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::atexit([] {
      XServer &s = instance();
      if (s.pid_ > 0) {
        kill(s.pid_, SIGTERM);
        waitpid(s.pid_, nullptr, 0);
      }
    });
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace qztest
