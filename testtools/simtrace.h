#pragma once
// Running brindlesim from a test or a benchmark and reading its trace. The program's path comes
// from the build as BRINDLESIM_PATH (without it only runCommand and the trace readers are
// here). A trace line reads "tick=N key=value key=value ..."; the sound and tune requests have
// lines of their own without "phase=".

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace simtrace {

struct Result {
  int status = -1;  // the exit status; -1 when it could not run or did not exit
  std::string out;  // standard output, with standard error when merged
};

// Runs a shell command line and collects its standard output.
inline Result runCommand(const std::string &cmd) {
  Result r;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

#ifdef BRINDLESIM_PATH
// Runs brindlesim with `args` (options, then "+commands") and collects its output.
inline Result run(const std::string &args, bool withStderr = true) {
  return runCommand(std::string(BRINDLESIM_PATH) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null"));
}

// Runs brindlesim with a key script (the lines of --script) given as text, then `args`.
inline Result runScript(const std::string &script, const std::string &args, bool withStderr = true) {
  static int runs = 0;
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("simtrace_" + std::to_string(::getpid()) + "_" + std::to_string(++runs) + ".txt");
  std::ofstream(file) << script;
  Result r = run("--script " + file.string() + " " + args, withStderr);
  std::filesystem::remove(file);
  return r;
}
#endif

// The value of `key=` on a trace line; empty when the line has none.
inline std::string field(const std::string &line, const std::string &key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

// The same as a number; -1 when the line has none.
inline int intField(const std::string &line, const std::string &key) {
  const std::string v = field(line, key);
  return v.empty() ? -1 : std::stoi(v);
}

// The tick of a per-tick state line ("tick=N ... phase=..."); -1 for any other line.
inline int stateTick(const std::string &line) {
  if (line.rfind("tick=", 0) != 0 || line.find(" phase=") == std::string::npos) return -1;
  return std::stoi(line.substr(5));
}

}  // namespace simtrace
