// libFuzzer target: mounts a ZIP archive held in memory, lists every member with its properties,
// opens the first ones by name and reads each whole twice (capped).

#include "fuzzread.h"
#include "qz/vfs/arc/zip.h"
#include "qz/vfs/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 18)) return 0;
  qz::VFile arc = qz::makeMemoryVFile(std::span<const uint8_t>(data, size), "fuzz.zip");
  std::unique_ptr<qz::VFSDriverZip> drv;
  try {
    drv = std::make_unique<qz::VFSDriverZip>("", arc);
  } catch (const qz::VFSException &) {
    return 0;  // not a readable archive: the reader said why
  }
  fuzzread::readEveryMember(*drv, {64, -1, 2u << 20});
  return 0;
}
