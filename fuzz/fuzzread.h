#pragma once
// What every fuzz target does with a file it managed to open: read it whole, seek back into it
// and read again. The reads must agree, and no read may give more bytes than the size the
// archive or stream header stated. A breach aborts, which libFuzzer reports as a finding; a
// decoder's own error (bad data) is the expected end and is swallowed. The archive targets walk
// a mounted driver's whole directory the same way.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qz/vfs/decodeerror.h"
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

struct WalkLimits {
  uint32_t entries = 256;      // members opened, from the first
  int64_t memberMax = -1;      // no member may be larger (-1: no limit)
  size_t readCap = 1u << 20;   // bytes read of each member
};

// Lists every entry with its properties, opens the first ones by name, exactly and with case
// folding, and reads each twice. A later member of the same name hides an earlier one, so the
// exact lookup must find the last member of that name; stored names are KOI8-U and asked names
// cp1251, so only an ASCII name is sure to find itself (another name may fold to the same bytes).
inline void readEveryMember(qz::VFSDriver &drv, const WalkLimits &lim) {
  const uint32_t count = drv.entryCount();
  std::unordered_map<std::string, int64_t> lastSize;
  for (uint32_t i = 0; i < count; ++i) {
    const qz::DriverDirEntry e = drv.entry(i);
    lastSize[e.name] = e.size;
  }
  for (uint32_t i = 0; i < count && i < lim.entries; ++i) {
    const qz::DriverDirEntry e = drv.entry(i);
    for (const char *p : {"arcname", "offset", "packed", "pksize", "size", "crc32", "method", "methodname", "modtime"})
      (void)drv.property(i, p).toString();
    const int64_t stated = lastSize[e.name];
    const bool ascii = std::all_of(e.name.begin(), e.name.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
    for (bool ignoreCase : {false, true}) {
      try {
        qz::VFile f = drv.tryOpen(e.name, ignoreCase);
        if (!f.isOpen()) {
          if (ascii) fail("a listed member is not found by its name:", e.name);
          continue;
        }
        if (lim.memberMax >= 0 && f.size() > lim.memberMax) fail("a member is larger than its archive:", e.name);
        // Decoder streams cut sizes to 32 bits.
        const bool cut = stated >= 0xFFFFFFFF && f.size() == 0xFFFFFFFF;
        if (ascii && !ignoreCase && f.size() != stated && !cut) fail("a member's size is not the listed one:", e.name);
        readTwice(f, f.size(), lim.readCap);
      } catch (const qz::VFSException &) {
      } catch (const qz::DecodeError &) {
      }
    }
  }
}

}  // namespace fuzzread
