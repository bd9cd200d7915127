// libFuzzer target: one of the older ZIP methods (shrink, reduce, implode, deflate64) as the ZIP
// driver serves it, a decoder stream over a memory file. Built once per method; FUZZ_METHOD
// names the method. Input: a flags byte, the unpacked size (4 bytes, little-endian, capped),
// then the packed data. The flags byte picks implode's 8 KB window (bit 1) and literal tree
// (bit 2), and reduce's compression factor (bits 0-1 give factors 1 to 4).

#include <cstdint>
#include <span>

#include "fuzzread.h"
#include "qz/vfs/decodeerror.h"
#include "qz/vfs/arc/zipmethods.h"
#include "qz/vfs/vfs.h"

#ifndef FUZZ_METHOD
#error "FUZZ_METHOD must name the ZIP method"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5 || size > (1u << 18)) return 0;
  const uint8_t flagsByte = data[0];
  uint32_t unpacked = uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
  unpacked %= 1u << 20;
  uint16_t method = FUZZ_METHOD;
  uint16_t flags = 0;
  if (method == 2) method = static_cast<uint16_t>(2 + (flagsByte & 3));
  if (method == 6) flags = flagsByte & 6;
  try {
    qz::VFile src = qz::makeMemoryVFile(std::span<const uint8_t>(data + 5, size - 5), "packed");
    qz::VFile f = qz::openZipLegacyMember("member", src, 0, static_cast<int64_t>(size - 5), unpacked, method, flags);
    if (f.size() != unpacked) fuzzread::fail("the member's size is not the stated one");
    fuzzread::readTwice(f, unpacked);
  } catch (const qz::VFSException &) {
  } catch (const qz::DecodeError &) {
  }
  return 0;
}
