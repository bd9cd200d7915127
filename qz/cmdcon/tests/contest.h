#pragma once
// Helpers for the console tests: start-up, and reading back what the console wrote.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qz/cmdcon/cmdcon.h"

namespace contest {

// The console as the program starts it, with the copy to the standard streams off so the
// test log stays readable (tests of the copy switch it back on).
inline void start() {
  qz::conStartup();
  qz::ConsoleLockGuard lock;
  if (auto *v = qz::conFindVar("console_dump")) v->setIntValue(0, false);
  if (auto *v = qz::conFindVar("con_bufmaxsize")) v->setIntValue(262144, false);
}

// Everything written to the console after construction, lines joined with '\n' (a final
// line still open has no '\n' after it).
class Capture {
public:
  Capture() {
    static unsigned serial = 0;
    marker_ = "\x01" "capture-" + std::to_string(++serial);
    qz::cbufPutTextLocked("\n" + marker_ + "\n");
  }
  std::string text() const {
    qz::ConsoleLockGuard lock;
    std::vector<std::string> lines;
    bool open = false, first = true;
    for (auto r = qz::conOutputLines(); !r.empty(); r.popFront()) {
      const qz::ConLine l = r.front();
      if (first) {
        open = (l.end == (l.tail + 1) % qz::conOutputBufferSize());
        first = false;
      }
      std::string s = l.toString();
      if (s == marker_) break;
      lines.push_back(std::move(s));
    }
    std::string out;
    for (size_t i = lines.size(); i-- > 0;) {
      out += lines[i];
      if (i != 0 || !open) out += '\n';
    }
    return out;
  }

private:
  std::string marker_;
};

// Queues `commands`, runs the queue and returns what the console wrote meanwhile.
inline std::string run(std::string_view commands, uint32_t budget = 262144) {
  Capture cap;
  qz::concmd(commands);
  qz::conRunQueue(budget);
  return cap.text();
}

// Executes one command directly and returns its output.
inline std::string exec(std::string_view command) {
  Capture cap;
  qz::conExecuteCommand(command);
  return cap.text();
}

}  // namespace contest
