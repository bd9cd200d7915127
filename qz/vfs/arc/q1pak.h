#pragma once
// The PAK driver: a "PACK" (56-byte names) or "SPAK" (120-byte names) header pointing at a
// directory of path-like member names with their offsets and sizes; members are stored as is.

#include <memory>
#include <string_view>

#include "qz/vfs/arc/internal.h"

namespace qz {

class VFSDriverQ1Pak final : public VFSSimpleArchiveDriverMixin<SimpleFileInfo> {
public:
  // Reads the header from the archive's current position, then the directory; every error
  // ("not a PAK file", "invalid PAK file", ...) propagates.
  VFSDriverQ1Pak(std::string_view prefix, const VFile &archive);

protected:
  std::string_view arcName() const override { return "pak"; }

private:
  void open(const VFile &archive, std::string_view prefix);
};

class Q1PakDetector final : public VFSDriverDetector {
public:
  // Null when the file is not a readable PAK archive; only running out of memory propagates.
  std::unique_ptr<VFSDriver> tryOpen(VFile archive, std::string_view prefix) override;
};

// Registers the PAK detector; part of the system's start-up, after vfsStartup().
void pakStartup();

}  // namespace qz
