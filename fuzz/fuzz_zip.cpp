// libFuzzer target: mounts a ZIP archive held in memory and reads every member (capped), then
// looks every listed name up again.

#include <cstdlib>
#include <vector>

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
  std::vector<uint8_t> buf(4096);
  for (uint32_t i = 0; i < drv->entryCount() && i < 64; ++i) {
    qz::DriverDirEntry e = drv->entry(i);
    for (const char *p : {"arcname", "modtime", "packed", "pksize", "crc32", "size", "method", "methodname"})
      (void)drv->property(i, p).toString();
    try {
      qz::VFile f = drv->tryOpen(e.name, true);
      if (!f.isOpen()) continue;  // stored bytes with no cp1251 counterpart are not found by name
      size_t total = 0;
      while (total < (2u << 20)) {
        auto got = qz::rawRead(f, std::span<uint8_t>(buf));
        if (got.empty()) break;
        total += got.size();
      }
      if (f.size() != e.size && f.size() != 0xFFFFFFFFll) std::abort();
    } catch (const qz::VFSException &) {
    } catch (const qz::DecodeError &) {
    }
  }
  return 0;
}
