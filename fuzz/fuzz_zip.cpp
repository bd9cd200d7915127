// libFuzzer target: mounts a ZIP archive held in memory, lists every member with its properties,
// opens each by name and reads it whole twice (capped).

#include <cstdlib>
#include <vector>

#include "fuzzread.h"
#include "qz/vfs/decodeerror.h"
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
  for (uint32_t i = 0; i < drv->entryCount() && i < 64; ++i) {
    qz::DriverDirEntry e = drv->entry(i);
    for (const char *p : {"arcname", "modtime", "packed", "pksize", "crc32", "size", "method", "methodname"})
      (void)drv->property(i, p).toString();
    try {
      qz::VFile f = drv->tryOpen(e.name, true);
      if (!f.isOpen()) continue;  // stored bytes with no cp1251 counterpart are not found by name
      if (f.size() != e.size && f.size() != 0xFFFFFFFFll) fuzzread::fail("a member's size is not the listed one");
      fuzzread::readTwice(f, f.size(), 2u << 20);
    } catch (const qz::VFSException &) {
    } catch (const qz::DecodeError &) {
    }
  }
  return 0;
}
