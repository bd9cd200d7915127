// libFuzzer target: the console reading arbitrary text as a script. The text runs three ways:
// queued as typed text, through "exec" of a script file, and split into lines as the program's
// command-line arguments. Commands, aliases, quoting, escapes, variables of every type and
// "wait" are all reachable.
//
// Nothing may touch the machine: "exec" finds its scripts in a driver mounted first that serves
// only the target's own scripts and refuses every other name (so no name reaches the disk), the
// C library's gzip open is replaced by one that opens nothing, "quit" only sets a flag, and the
// copy of console output to the standard streams is off and read-only. Aliases and user
// variables a run made, and the text it left queued, are dropped before the next input.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/internal.h"
#include "qz/vfs/vfs.h"

// gzip names are opened before any driver is asked; here none opens.
extern "C" gzFile gzopen(const char *, const char *) { return nullptr; }

namespace {

std::string input;
bool quitRequested = false;

// The scripts "exec" can find: the input itself and one that calls it back.
class ScriptDriver final : public qz::VFSDriver {
public:
  qz::VFile tryOpen(std::string_view name, bool) override {
    static const std::string caller = "echo from a.cfg; exec fuzz.cfg 1\nwait\nalias back \"exec a.cfg\"";
    if (name == "fuzz.cfg") return qz::makeMemoryVFile(std::span(reinterpret_cast<const uint8_t *>(input.data()), input.size()), name);
    if (name == "a.cfg") return qz::makeMemoryVFile(std::span(reinterpret_cast<const uint8_t *>(caller.data()), caller.size()), name);
    QZ_VFS_THROW("no such script here");  // never falls through to the disk
  }
};

// Variables of every type, with change hooks, for scripts to assign.
bool vBool = false;
uint32_t vUint = 7;
int32_t vInt = -3;
float vFloat = 1.5f;
double vDouble = 2.25;
std::string vString = "text";
char vChar = 'c';
uint64_t hookCalls = 0;

std::set<std::string> baseline;

void startOnce() {
  qz::vfsStartup();
  qz::pxclockStartup();
  qz::conStartup();
  qz::vfsAddDriverFirst(std::make_unique<ScriptDriver>(), "fuzz scripts", "");
  qz::conRegFunc([] { quitRequested = true; }, "quit", "quit");
  qz::conRegVar(vBool, "f_bool", "a boolean");
  auto *u = qz::conRegVar(vUint, 2u, 900u, "f_uint", "an unsigned number", qz::ConVarAttr::Hex);
  u->onChanged = [](qz::ConVar<uint32_t> &, uint32_t, uint32_t) { ++hookCalls; };
  auto *i = qz::conRegVar(vInt, -50, 50, "f_int", "a signed number");
  i->onChanged = [](qz::ConVar<int32_t> &, int32_t, int32_t) { ++hookCalls; };
  qz::conRegVar(vFloat, "f_float", "a float");
  qz::conRegVar(vDouble, "f_double", "a double");
  auto *s = qz::conRegVar(vString, "f_string", "a text");
  s->beforeChange = [](qz::ConVarBase &, std::string_view arg) { return arg != "refused"; };
  qz::conRegVar(vChar, "f_char", "a character");
  qz::conRegVar(vUint, "f_ro", "read-only", qz::ConVarAttr::ReadOnly);
  qz::ConsoleLockGuard lock;
  if (auto *v = qz::conFindVar("console_dump")) v->setIntValue(0, false);
  qz::conSetVarReadOnly("console_dump");
  for (auto &n : qz::conSortedNames()) baseline.insert(n);
}

// Drops what the run made and what it left queued, so that inputs do not depend on each other.
void cleanUp() {
  input.clear();
  {
    qz::ConsoleLockGuard lock;
    for (auto &n : qz::conSortedNames())
      if (!baseline.count(n)) qz::detail::registryRemove(n);
  }
  // With no aliases left nothing queues new text but "exec", whose scripts are gone now: each
  // run takes at least one "wait" off the queue, so this ends.
  while (!qz::conQueueEmpty()) qz::conRunQueue(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  static bool started = (startOnce(), true);
  (void)started;
  input.assign(reinterpret_cast<const char *>(data), size);

  qz::concmd(input);
  qz::conRunQueue(0);      // one pass, as between frames
  qz::conRunQueue(16384);  // the rest, within a budget
  qz::concmd("exec fuzz.cfg\nexec a.cfg");
  qz::conRunQueue(16384);

  std::vector<std::string> args{"fuzz"};
  for (size_t at = 0; at <= input.size() && args.size() < 64;) {
    size_t nl = input.find('\n', at);
    if (nl == std::string::npos) nl = input.size();
    args.push_back(input.substr(at, nl - at));
    at = nl + 1;
  }
  qz::conProcessArgs(args);

  cleanUp();
  return 0;
}
