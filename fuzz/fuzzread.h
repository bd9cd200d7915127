#pragma once
// What every fuzz target does with a file it managed to open: read it whole, seek back into it
// and read again. The reads must agree, and no read may give more bytes than the size the
// archive or stream header stated. A breach aborts, which libFuzzer reports as a finding; a
// decoder's own error (bad data) is the expected end and is swallowed by the caller.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "qz/vfs/vfs.h"

namespace fuzzread {

// Reads at most `cap` bytes from the current position in steps of `step`.
inline std::vector<uint8_t> readSome(const qz::VFile &f, size_t step, size_t cap) {
  std::vector<uint8_t> out, buf(step);
  while (out.size() < cap) {
    auto got = qz::rawRead(f, std::span<uint8_t>(buf));
    if (got.empty()) break;
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

[[noreturn]] inline void fail(const char *what, std::string_view about = {}) {
  std::fprintf(stderr, "fuzz check failed: %s %.*s\n", what, static_cast<int>(about.size()), about.data());
  std::abort();
}

// `stated`: the size the directory or header promised (negative: unknown). Throws whatever the
// file's reads throw; the checks run only over reads that completed.
inline void readTwice(const qz::VFile &f, int64_t stated, size_t cap = 1u << 20) {
  const std::vector<uint8_t> first = readSome(f, 4093, cap);
  if (stated >= 0 && first.size() > static_cast<uint64_t>(stated)) fail("more bytes than the stated size");
  if (first.size() >= cap) return;  // too big to compare in a fuzz run
  // Back to the middle (a restart of a decoder), then to the start, with an odd read step.
  const size_t mid = first.size() / 2;
  f.seek(static_cast<int64_t>(mid));
  const std::vector<uint8_t> tail = readSome(f, 509, cap);
  if (tail.size() != first.size() - mid || !std::equal(tail.begin(), tail.end(), first.begin() + mid))
    fail("the bytes after a seek back differ from the first read");
  f.seek(0);
  const std::vector<uint8_t> again = readSome(f, 65536, cap);
  if (again != first) fail("a second read from the start differs from the first");
}

}  // namespace fuzzread
