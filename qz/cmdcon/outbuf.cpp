/*
 * Console output is kept in a ring of bytes with newlines between the lines, and is first copied
 * to a standard stream if the dump variable asks for it. Writes go through cbufPutText, which
 * folds line ends and stores byte by byte; a full ring grows, and once it cannot, it loses its
 * oldest line. Readers walk the lines backwards from the newest byte and compare the ring's ends
 * with those they started from. The ring has no lock of its own, so its users hold the console
 * lock.
 */
#include "qz/cmdcon/outbuf.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "qz/cmdcon/convar.h"
#include "qz/cmdcon/registry.h"
#include "qz/common/fatal.h"

namespace qz {

namespace {

constexpr uint32_t kStartSize = 8192;

// Both ends are inclusive, so head == tail means one stored byte; once allocated, the ring is
// never empty. It is full when the slot after the tail is the head.
struct Ring {
  char *buf = nullptr;
  uint32_t size = 0;
  uint32_t head = 0;  // oldest byte
  uint32_t tail = 0;  // newest byte
  // Kept between writes, so a CR that ends one write and an LF that starts the next still make one
  // newline.
  bool lastWasCR = false;
};

Ring &ring() {
  static Ring *r = new Ring;
  return *r;
}

std::atomic<uint32_t> &changeCount() {
  static std::atomic<uint32_t> c{1};
  return c;
}

ConDump &conStdoutFlag() {
  static ConDump flag = ConDump::Stdout;
  return flag;
}

void ensureRing() {
  Ring &r = ring();
  if (r.buf) return;
  r.buf = static_cast<char *>(std::calloc(kStartSize, 1));
  if (!r.buf) QZ_FATAL("cmdcon: out of memory!");
  r.size = kStartSize;
  r.buf[0] = '\n';
  r.head = r.tail = 0;
}

// Writes everything, retrying short writes; errors (a closed pipe, a bad descriptor) end the copy.
void writeAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The copy to the standard stream, with each newline written as CR LF.
void dumpCopy(std::string_view text) {
  const ConDump d = std::atomic_ref<ConDump>(conStdoutFlag()).load(std::memory_order_relaxed);
  int fd = -1;
  if (d == ConDump::Stdout) fd = 1;
  else if (d == ConDump::Stderr) fd = 2;
  else return;
  char out[4096];
  size_t n = 0;
  for (char c : text) {
    if (n + 2 > sizeof out) {
      writeAll(fd, out, n);
      n = 0;
    }
    if (c == '\n') {
      out[n++] = '\r';
      out[n++] = '\n';
    } else {
      out[n++] = c;
    }
  }
  writeAll(fd, out, n);
}

// Grows the full ring; false when it may not grow or the allocation failed.
bool growRing(uint32_t &target) {
  // The caller passes the slot after the tail, which here equals the head. Growing 8192 to 16384
  // with target 100 moves bytes 100..8191 to 8292..16383 and the head to 8292, which leaves slot
  // 100 free. With target 0 the bytes already lie in order, so nothing moves and the new byte goes
  // to slot 8192.
  Ring &r = ring();
  const uint32_t maxSize = detail::cbufMaxSize();
  if (r.size >= maxSize) return false;
  const uint64_t doubled = static_cast<uint64_t>(r.size) * 2;
  const uint32_t newSize = static_cast<uint32_t>(std::min<uint64_t>(doubled, maxSize));
  char *nb = static_cast<char *>(std::realloc(r.buf, newSize));
  if (!nb) return false;
  const uint32_t oldSize = r.size;
  r.buf = nb;
  if (target == 0) {
    target = oldSize;
  } else {
    // The oldest part runs from the target to the old end: move it to the new end.
    const uint32_t growth = newSize - oldSize;
    std::memmove(r.buf + target + growth, r.buf + target, oldSize - target);
    r.head += growth;
  }
  r.size = newSize;
  return true;
}

void putByte(char c) {
  Ring &r = ring();
  uint32_t target = (r.tail + 1) % r.size;
  if (target == r.head && !growRing(target)) {
    // Drop the oldest line. At least one byte goes, so the new byte never lands on the head.
    do {
      const char old = r.buf[r.head];
      r.head = (r.head + 1) % r.size;
      if (old == '\n') break;
    } while (r.head != target);
  }
  r.buf[target] = c;
  r.tail = target;
}

}  // namespace

namespace detail {

uint32_t &cbufMaxSize() {
  static uint32_t maxSize = 262144;
  return maxSize;
}

void consoleDumpStartup() {
  conRegVar(conStdoutFlag(), "console_dump", "dump console output (none, stdout, stderr)");
}

void outbufStartup() {
  // A reader that goes away (`... | head -1`) must not end the process: writes just fail.
  std::signal(SIGPIPE, SIG_IGN);
  ensureRing();
  conRegVarGetSet(
      "con_bufsize", "current size of console output buffer",
      [](ConVar<uint32_t> &) { return conOutputBufferSize(); }, [](ConVar<uint32_t> &, uint32_t) {},
      ConVarAttr::ReadOnly);
  // Lowering the maximum below the current size does not shrink the ring; it just stops further
  // growth.
  conRegVar(cbufMaxSize(), 8192, 536870912, "con_bufmaxsize", "maximum size of console output buffer");
}

}  // namespace detail

void cbufPutText(std::string_view text) {
  if (text.empty()) return;
  ensureRing();
  dumpCopy(text);
  changeCount().fetch_add(1, std::memory_order_relaxed);
  Ring &r = ring();
  // CR, LF and CR LF each end up as one newline: "a\r\nb" is stored as a, newline, b.
  for (char c : text) {
    if (r.lastWasCR && c == '\n') {
      r.lastWasCR = false;
      continue;
    }
    r.lastWasCR = (c == '\r');
    putByte(c == '\r' ? '\n' : c);
  }
}

void cbufPutTextLocked(std::string_view text) {
  ConsoleLockGuard lock;
  cbufPutText(text);
}

uint32_t conOutputChangeCount() { return changeCount().load(std::memory_order_relaxed); }

uint32_t conOutputBufferSize() {
  ConsoleLockGuard lock;
  ensureRing();
  return ring().size;
}

// ---- lines

uint32_t ConLine::length() const {
  if (start < 0) return 0;
  const auto s = static_cast<uint32_t>(start);
  // An end below the start means the line wraps: in a ring of 8192, start 8190 and end 3 give 3 +
  // 8192 - 8190 = 5 bytes.
  return end >= s ? end - s : end + ring().size - s;
}

char ConLine::operator[](uint32_t i) const {
  const Ring &r = ring();
  return r.buf[(static_cast<uint32_t>(start) + i) % r.size];
}

std::string ConLine::toString() const {
  std::string s;
  const uint32_t n = length();
  s.reserve(n);
  for (uint32_t i = 0; i < n; ++i) s.push_back((*this)[i]);
  return s;
}

ConLineRange conOutputLines() {
  ensureRing();
  const Ring &r = ring();
  ConLineRange range;
  range.head_ = r.head;
  range.tail_ = r.tail;
  // The position is the exclusive end of the newest line: the tail itself if that is a newline,
  // otherwise the slot after it. With a newline, "ab", a newline and "cd" in slots 0 to 5 it
  // becomes 6, and the first line has start 4 and end 6.
  range.pos_ = r.tail;
  if (r.buf[r.tail] != '\n') range.pos_ = (r.tail + 1) % r.size;
  // In a full ring the end of an open newest line is the head itself: there the whole ring
  // lies before the end, not nothing.
  range.findStart(range.pos_ == r.head && range.pos_ != r.tail);
  return range;
}

void ConLineRange::findStart(bool wholeRing) {
  const Ring &r = ring();
  const uint32_t end = pos_;
  uint32_t steps = wholeRing ? r.size : (pos_ + r.size - head_) % r.size;
  for (; steps > 0; --steps) {
    const uint32_t prev = (pos_ + r.size - 1) % r.size;
    if (r.buf[prev] == '\n') break;
    pos_ = prev;
  }
  cur_.head = head_;
  cur_.tail = tail_;
  cur_.start = pos_;
  cur_.end = end;
}

bool ConLineRange::empty() const {
  const Ring &r = ring();
  // Once a write has moved either end, a range taken earlier turns empty and its loop stops
  // instead of reading shifted bytes.
  if (usedUp_ || r.head != head_ || r.tail != tail_) return true;
  return cur_.start == static_cast<int64_t>(head_);
}

void ConLineRange::popFront() {
  if (empty()) {
    usedUp_ = true;
    return;
  }
  const Ring &r = ring();
  // One step back lands on the newline before the current line, which is the exclusive end of the
  // next older one.
  pos_ = (pos_ + r.size - 1) % r.size;
  findStart(false);
}

// ---- quoted writer

void quoteText(const std::function<void(std::string_view)> &sink, std::string_view text) {
  if (!sink) return;
  if (text.empty()) {
    sink("\"\"");
    return;
  }
  auto needsEscape = [](unsigned char c) {
    return c < 0x20 || c == '\\' || c == '"' || c == '\'' || c == '#' || c == ';' || c > 0x7E;
  };
  sink("\"");
  size_t i = 0;
  // Plain runs go to the sink whole, with the escapes between them: a;b is passed on as a, \x3b
  // and b.
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && !needsEscape(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) sink(text.substr(i, j - i));
    if (j >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[j]);
    char esc[5] = {'\\', 0, 0, 0, 0};
    switch (c) {
      case 0x00: esc[1] = '0'; break;
      case 0x07: esc[1] = 'a'; break;
      case 0x08: esc[1] = 'b'; break;
      case 0x09: esc[1] = 't'; break;
      case 0x0A: esc[1] = 'n'; break;
      case 0x0B: esc[1] = 'v'; break;
      case 0x0C: esc[1] = 'f'; break;
      case 0x0D: esc[1] = 'r'; break;
      case 0x1B: esc[1] = 'e'; break;
      case '"':
      case '\'':
      case '\\': esc[1] = static_cast<char>(c); break;
      default: {
        static const char hex[] = "0123456789abcdef";
        esc[1] = 'x';
        esc[2] = hex[c >> 4];
        esc[3] = hex[c & 15];
      }
    }
    // The view stops at the first zero byte of esc: two characters for a short escape, four for a
    // hex one.
    sink(std::string_view(esc));
    i = j + 1;
  }
  sink("\"");
}

// Each piece locks on its own; a caller that needs the pieces to stay together holds the console
// lock around the call.
void conwriteQuoted(std::string_view text) { quoteText([](std::string_view p) { cbufPutTextLocked(p); }, text); }

}  // namespace qz
