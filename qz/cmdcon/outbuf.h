#pragma once
// The console output buffer: a ring of whole lines that grows up to "con_bufmaxsize", the
// copy of all output to the standard streams ("console_dump"), line iteration for the
// overlay, and the quoted writer.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qz {

// Appends text; the caller holds the console lock.
void cbufPutText(std::string_view text);
// The same, taking the console lock itself.
void cbufPutTextLocked(std::string_view text);

// Incremented once for every non-empty write (atomic read).
uint32_t conOutputChangeCount();
// The buffer's current size in bytes.
uint32_t conOutputBufferSize();

// One line of the buffer as a view; use under the console lock, until the buffer changes.
struct ConLine {
  uint32_t head = 0, tail = 0;  // as seen when the line was taken
  int64_t start = -1;           // -1: no line
  uint32_t end = 0;             // exclusive
  uint32_t length() const;
  char operator[](uint32_t i) const;
  std::string toString() const;
};

// The lines from the newest to the oldest; empty as soon as the buffer changes.
class ConLineRange {
public:
  bool empty() const;
  ConLine front() const { return cur_; }
  void popFront();

private:
  friend ConLineRange conOutputLines();
  void findStart(bool wholeRing);
  uint32_t head_ = 0, tail_ = 0, pos_ = 0;
  bool usedUp_ = false;
  ConLine cur_;
};
ConLineRange conOutputLines();

// Writes `text` in double quotes with escapes through `sink`, piece by piece.
void quoteText(const std::function<void(std::string_view)> &sink, std::string_view text);
void conwriteQuoted(std::string_view text);

namespace detail {
void outbufStartup();  // the buffer (8192 bytes), "con_bufsize", "con_bufmaxsize"
void consoleDumpStartup();  // "console_dump"
uint32_t &cbufMaxSize();
}

}  // namespace qz
