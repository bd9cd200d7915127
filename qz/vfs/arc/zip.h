#pragma once
// The ZIP archive driver: reads the central directory once at mount, serves members through the
// deflate read stream (stored and deflated members) or a decoder stream (LZMA).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qz/vfs/arc/internal.h"

namespace qz {

struct ZipFileInfo {
  uint64_t pksize = 0;  // packed size of the member data (the unpacked size for method 0)
  uint64_t size = 0;
  uint64_t hdrofs = 0;  // offset of the local header
  uint32_t modtime = 0;  // seconds since 1970, from the DOS date and time (local time)
  std::string name;      // mount prefix + normalised member name
  uint32_t crc32 = 0;
  uint16_t method = 0;
};

// Where an archive's central directory lies: found from the end record at mount.
struct CentralDirLocation {
  uint64_t offset = 0, size = 0;
  uint64_t endRecordPos = 0;  // every member's data ends before it
  bool zip64 = false;
};

bool isKnownZipMethod(unsigned method) noexcept;
// The DOS date and time as the C library's local time.
uint32_t zipDosTimeToUnix(uint16_t dosTime, uint16_t dosDate) noexcept;

class VFSDriverZip final : public VFSSimpleArchiveDriverMixin<ZipFileInfo> {
public:
  // Reads the directory; every error ("corrupted archive", "invalid method", ...) propagates.
  VFSDriverZip(std::string_view prefix, const VFile &archive);

  PropertyValue property(uint32_t idx, std::string_view key) override;

protected:
  VFile openEntry(uint32_t idx) override;
  std::string_view arcName() const override { return "zip"; }

private:
  void open(const VFile &archive, std::string_view prefix);
  void readCentralDirectory(const VFile &archive, const CentralDirLocation &where, std::string_view prefix);
};

class ZipDetector final : public VFSDriverDetector {
public:
  // Null when the file is not a readable ZIP archive; only running out of memory propagates.
  std::unique_ptr<VFSDriver> tryOpen(VFile archive, std::string_view prefix) override;
};

// Registers the ZIP detector; part of the system's start-up, after vfsStartup().
void zipStartup();

}  // namespace qz
