// libFuzzer target: an uncompressed archive format (GRP, WAD, PAK/SPAK or LTAR; FUZZ_DETECTOR
// names its detector) held in memory, recognised through its detector as a mount does it. Every
// listed member is opened by its name, with and without case folding, and read whole twice.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "fuzzread.h"
#include "qz/vfs/arc/feararch.h"
#include "qz/vfs/arc/kengrp.h"
#include "qz/vfs/arc/q1pak.h"
#include "qz/vfs/arc/wad.h"
#include "qz/vfs/vfs.h"

#ifndef FUZZ_DETECTOR
#error "FUZZ_DETECTOR must name the archive detector"
#endif

constexpr bool kRangeChecked = !std::is_same_v<qz::FUZZ_DETECTOR, qz::FearArchDetector>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 18)) return 0;
  static auto detector = std::make_unique<qz::FUZZ_DETECTOR>();
  qz::VFile arc = qz::makeMemoryVFile(std::span<const uint8_t>(data, size), "fuzz.arc");
  std::unique_ptr<qz::VFSDriver> drv = detector->tryOpen(arc, "");
  if (!drv) return 0;  // not of this format: the detector says so without throwing
  const uint32_t count = drv->entryCount();
  // A later member of the same name hides an earlier one: the exact lookup finds the last.
  std::unordered_map<std::string, int64_t> lastSize;
  for (uint32_t i = 0; i < count; ++i) {
    const qz::DriverDirEntry e = drv->entry(i);
    lastSize[e.name] = e.size;
  }
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    const qz::DriverDirEntry e = drv->entry(i);
    for (const char *p : {"arcname", "offset", "packed", "pksize", "size", "method", "methodname", "modtime"})
      (void)drv->property(i, p).toString();
    const int64_t stated = lastSize[e.name];
    // Stored names are KOI8-U, asked ones cp1251: only an ASCII name is sure to find itself
    // (another name may fold to the same bytes).
    const bool ascii = std::all_of(e.name.begin(), e.name.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
    for (bool ignoreCase : {false, true}) {
      try {
        qz::VFile f = drv->tryOpen(e.name, ignoreCase);
        if (!f.isOpen()) {
          if (ascii) fuzzread::fail("a listed member is not found by its name:", e.name);
          continue;
        }
        // The members are stored: each lies inside the archive (LTAR members may reach past its
        // end and then read short).
        if (kRangeChecked && f.size() > static_cast<int64_t>(size)) fuzzread::fail("a member is larger than its archive:", e.name);
        if (ascii && !ignoreCase && f.size() != stated) fuzzread::fail("a member's size is not the listed one:", e.name);
        fuzzread::readTwice(f, f.size());
      } catch (const qz::VFSException &) {
      }
    }
  }
  return 0;
}
