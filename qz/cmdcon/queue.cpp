/*
 * Commands wait as plain text in one byte buffer until conRunQueue executes them. Each pass copies
 * the buffer, splits the copy into commands and runs them, then removes the bytes it consumed, so
 * text that commands append meanwhile survives for a further pass or a later call. Scripts and
 * command-line groups go through the same buffer. The runner and the functions that add text rely
 * on the console lock to keep the bytes and their count in step.
 */
#include "qz/cmdcon/queue.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "qz/cmdcon/cmdtext.h"
#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/inputline.h"
#include "qz/cmdcon/registry.h"
#include "qz/common/fatal.h"
#include "qz/vfs/vfile.h"

namespace qz {

namespace {

constexpr size_t kStartCapacity = 65536;
constexpr size_t kCapacityMax = 1073741822;
constexpr size_t kPrependTextMax = 536870911;
constexpr size_t kPrependQueueMax = 1073740799;
constexpr uint32_t kArgsBudget = 262144;
constexpr int64_t kScriptMax = 67108864;

struct Queue {
  std::vector<char> buf;  // its size is the capacity
  size_t used = 0;
};

Queue &queue() {
  static Queue *q = new Queue;
  return *q;
}

// Slack is added just when the buffer has to grow, so a run of short appends does not resize each
// time: used 65530 plus 10 asks for 66052. Growing may move the bytes, so pointers into the buffer
// taken before are invalid afterwards.
void ensureRoom(size_t extra, size_t slack) {
  Queue &q = queue();
  if (q.used + extra <= q.buf.size()) return;
  const size_t want = q.used + extra + slack;
  if (want > kCapacityMax) QZ_FATAL("console command too long");
  try {
    q.buf.resize(want);
  } catch (const std::bad_alloc &) {
    QZ_FATAL("cmdcon: out of memory");
  }
}

void appendBytes(std::string_view s) {
  Queue &q = queue();
  ensureRoom(s.size(), 512);
  std::memcpy(q.buf.data() + q.used, s.data(), s.size());
  q.used += s.size();
}

// Step 5 of a queue run, on every way out.
struct RunCleanup {
  ~RunCleanup() {
    conSetDeferredText({});
    historyTrim();
  }
};

// The cut at the first "!!abort!!" that starts a line and ends at a blank or the end.
std::string_view cutAtAbortMarker(std::string_view text) {
  constexpr std::string_view kMarker = "!!abort!!";
  size_t from = 0;
  for (;;) {
    const size_t p = text.find(kMarker, from);
    if (p == std::string_view::npos) return text;
    size_t s = p;
    while (s > 0 && (text[s - 1] == ' ' || text[s - 1] == '\t')) --s;
    const bool atLineStart = s == 0 || text[s - 1] == '\n';
    const size_t after = p + kMarker.size();
    const bool endsWell = after >= text.size() || conIsBlank(text[after]);
    if (atLineStart && endsWell) return text.substr(0, p);
    from = p + 1;
  }
}

void execScript(std::string name, bool silent) {
  try {
    const VFile f(name);  // closed on every way out
    const int64_t size = f.size();
    // Thrown inside the try, so an oversized file ends in the same message as one that cannot be
    // read, or in none if silent.
    if (size > kScriptMax) throw std::runtime_error("script file too big");
    if (size > 0) {
      std::string text(static_cast<size_t>(size), '\0');
      rawReadExact(f, text);
      // The script is appended, not run here: commands already in the queue come first.
      concmd(cutAtAbortMarker(text));
    }
  } catch (...) {
    if (!silent) conwriteln("ERROR loading script \"", name, "\"");
  }
}

bool needsQuoting(std::string_view w) {
  for (char ch : w) {
    const auto c = static_cast<unsigned char>(ch);
    // A backslash alone does not call for quotes, so such a word is stored unchanged; inside
    // quotes appendArgWord writes it as \x5c.
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '#') return true;
  }
  return false;
}

void appendArgWord(std::string_view w, bool first) {
  if (first) appendBytes("\n");
  else appendBytes(" ");
  if (!needsQuoting(w)) {
    appendBytes(w);
    return;
  }
  appendBytes("\"");
  for (char ch : w) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char esc[8];
      const int n = std::snprintf(esc, sizeof esc, "\\x%02x", c);
      if (n != 4) QZ_FATAL("concmd: ooooops!");
      appendBytes(std::string_view(esc, 4));
    } else {
      appendBytes(std::string_view(&ch, 1));
    }
  }
  appendBytes("\"");
}

bool startsWithPlus(std::string_view a) { return !a.empty() && a.front() == '+'; }

// Walks the argument list; `keep[i]` ends up false for every element that was consumed.
bool processArgList(const std::vector<std::string_view> &args, std::vector<bool> &keep) {
  ConsoleLockGuard lock;
  keep.assign(args.size(), true);
  size_t noted = queue().used;
  bool ran = false;
  size_t i = 1;
  // For prog, -v, +map, e1, ++, f the queue gets a newline and "map e1", which runs at once; prog,
  // -v and f stay in the list.
  while (i < args.size()) {
    const std::string_view a = args[i];
    if (a.empty()) {
      ++i;
      continue;
    }
    // This ends the scan outside a group only; the inner loop below takes a "--" as a word of its
    // group.
    if (a == "--") break;
    if (a == "++" || a == "+--") {
      keep[i++] = false;
      continue;
    }
    if (!startsWithPlus(a)) {
      ++i;
      continue;
    }
    bool first = true;
    auto word = [&](std::string_view w) {
      if (w.empty()) return;
      appendArgWord(w, first);
      first = false;
    };
    word(a.substr(1));
    keep[i++] = false;
    while (i < args.size() && !startsWithPlus(args[i])) {
      word(args[i]);
      keep[i++] = false;
    }
    // A group of empty words, such as a lone "+", adds nothing and starts no run.
    if (queue().used != noted) {
      conRunQueue(kArgsBudget);
      ran = true;
      noted = queue().used;
    }
  }
  return ran;
}

}  // namespace

void queueAppendLine(std::string_view text) {
  if (text.empty()) return;
  Queue &q = queue();
  // The newline keeps the new text from joining an unterminated last command.
  const bool needNewline = q.used > 0 && q.buf[q.used - 1] != '\n';
  ensureRoom(text.size() + (needNewline ? 1 : 0), 512);
  if (needNewline) q.buf[q.used++] = '\n';
  std::memcpy(q.buf.data() + q.used, text.data(), text.size());
  q.used += text.size();
}

void concmd(std::string_view text) {
  {
    ConsoleLockGuard lock;
    queueAppendLine(text);
  }
  // Called after the inner scope has released this function's lock, so the callback does not run
  // under it.
  conInputChanged();
}

void concmdPrepend(std::string_view text) {
  if (text.empty()) return;
  ConsoleLockGuard lock;
  Queue &q = queue();
  if (text.size() >= kPrependTextMax || q.used + text.size() + 1 >= kPrependQueueMax) {
    QZ_FATAL("console command too long");
  }
  ensureRoom(text.size() + 1, 512);
  // The old bytes shift up into a range that can overlap their own, so this must be memmove, and
  // it must come before the new text overwrites the front.
  std::memmove(q.buf.data() + text.size() + 1, q.buf.data(), q.used);
  std::memcpy(q.buf.data(), text.data(), text.size());
  q.buf[text.size()] = '\n';
  q.used += text.size() + 1;
}

bool conQueueEmpty() {
  ConsoleLockGuard lock;
  return queue().used == 0;
}

bool conRunQueue(uint32_t budget) {
  // Declared ahead of the lock guards, so it is destroyed after the last one is released.
  RunCleanup cleanup;
  Queue &q = queue();
  {
    ConsoleLockGuard lock;
    if (q.used == 0) return false;
  }
  bool onePass = budget == 0;
  uint64_t left = budget;
  for (;;) {
    // Commands may append to the queue (and move it) while the pass runs: the pass reads
    // its own copy of the snapshot.
    std::string pass;
    {
      ConsoleLockGuard lock;
      pass.assign(q.buf.data(), q.used);
    }
    std::string_view rest = pass;
    size_t consumed = pass.size();
    while (auto cmd = nextCommand(rest)) {
      bool waited = false;
      try {
        waited = conExecuteCommand(*cmd);
      } catch (const std::exception &e) {
        conwriteln("***ERROR: ", std::string_view(e.what()));
      }
      if (waited) {
        // What rest still holds has not run and stays queued: a pass of 20 bytes with 8 left
        // consumes 12.
        consumed = pass.size() - rest.size();
        onePass = true;
        break;
      }
    }
    ConsoleLockGuard lock;
    // Measured before deferred text is put in front, so that text is not charged to the budget.
    // With a budget of 100, a pass that leaves 60 new bytes allows another with 40 left; if that
    // one leaves 50, the run stops with them queued.
    const size_t newBytes = q.used - consumed;
    if (q.used > consumed) {
      std::memmove(q.buf.data(), q.buf.data() + consumed, q.used - consumed);
      q.used -= consumed;
      const std::string deferredText(conDeferredText());
      if (!deferredText.empty()) {
        concmdPrepend(deferredText);
        conSetDeferredText({});
      }
      if (!onePass && newBytes < left) {
        left -= newBytes;
        continue;
      }
      break;
    }
    q.used = 0;
    const std::string deferredText(conDeferredText());
    if (!deferredText.empty()) {
      // The queue is drained here, so deferred text becomes its whole content and waits for the
      // next call.
      appendBytes(deferredText);
      appendBytes("\n");
      conSetDeferredText({});
    }
    break;
  }
  ConsoleLockGuard lock;
  return q.used == 0;
}

bool conProcessArgs(std::vector<std::string> &args) {
  // The run may register commands but never touches the list: views stay valid.
  std::vector<std::string_view> views(args.begin(), args.end());
  std::vector<bool> keep;
  const bool ran = processArgList(views, keep);
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(args[i]));
  }
  args = std::move(kept);
  return ran;
}

bool conProcessArgs(int &argc, char **argv) {
  std::vector<std::string_view> views;
  for (int i = 0; i < argc; ++i) views.emplace_back(argv[i] ? argv[i] : "");
  std::vector<bool> keep;
  const bool ran = processArgList(views, keep);
  int out = 0;
  for (int i = 0; i < argc; ++i) {
    if (keep[static_cast<size_t>(i)]) argv[out++] = argv[i];
  }
  if (out < argc) argv[out] = nullptr;
  argc = out;
  return ran;
}

namespace detail {

void queueStartup() {
  Queue &q = queue();
  if (q.buf.size() < kStartCapacity) q.buf.resize(kStartCapacity);
}

void queueExecStartup() {
  conRegFunc(execScript, "exec", "execute console script (name [silent_failure_flag])", false);
}

// The view is valid until the queue changes, and no lock is taken here.
std::string_view queueText() { return std::string_view(queue().buf.data(), queue().used); }

}  // namespace detail

}  // namespace qz
