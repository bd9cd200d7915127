// The game without a window, through brindlesim: the time from start to the first title frame,
// and ticks per second over a fixed play script with and without drawing the frames. Each run
// is a fresh process, as the game starts once per process; start-up is taken off the tick
// figures. Prints the best of several runs.

#include <fcntl.h>
#include <sys/wait.h>

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 5;
constexpr int kTicks = 2000;

// Space twice, then moving and firing for the rest of the run.
constexpr const char *kScript =
    "5 down Space\n6 up Space\n8 down Space\n9 up Space\n20 down Ctrl\n"
    "30 down Left\n90 up Left\n91 down Right\n200 up Right\n201 down Up\n260 up Up\n";

double runSeconds(std::vector<std::string> args) {
  args.insert(args.begin(), BRINDLESIM_PATH);
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "can't start %s\n", argv[0]);
    std::exit(1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "brindlesim failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double best(const std::vector<std::string> &args) {
  double b = 1e30;
  for (int i = 0; i < kRuns; ++i) b = std::min(b, runSeconds(args));
  return b;
}

}  // namespace

int main() {
  const std::string script = "/tmp/game_bench_script_" + std::to_string(getpid()) + ".txt";
  std::ofstream(script) << kScript;
  const std::vector<std::string> common = {"--script", script};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = extra;
    a.insert(a.end(), common.begin(), common.end());
    a.push_back("+predictable_spawn");
    a.push_back("1");
    a.push_back("+god");
    a.push_back("1");
    return a;
  };
  const double startup = best(with({"--ticks", "1"}));
  const std::string ticks = std::to_string(kTicks);
  const double drawn = best(with({"--ticks", ticks}));
  const double logic = best(with({"--ticks", ticks, "--no-draw"}));
  std::remove(script.c_str());
  std::printf("start-up to the first title frame: %.1f ms\n", startup * 1000.0);
  std::printf("ticks per second, frames drawn by the software renderer: %.0f\n", (kTicks - 1) / (drawn - startup));
  std::printf("ticks per second, without drawing: %.0f\n", (kTicks - 1) / (logic - startup));
  return 0;
}
