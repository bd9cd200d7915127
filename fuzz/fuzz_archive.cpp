// libFuzzer target: an uncompressed archive format (GRP, WAD, PAK/SPAK or LTAR; FUZZ_DETECTOR
// names its detector) held in memory, recognised through its detector as a mount does it. Every
// listed member is opened by its name, with and without case folding, and read whole twice.

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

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
  // The members are stored: each lies inside the archive (LTAR members may reach past its end
  // and then read short).
  fuzzread::readEveryMember(*drv, {256, kRangeChecked ? static_cast<int64_t>(size) : -1, 1u << 20});
  return 0;
}
