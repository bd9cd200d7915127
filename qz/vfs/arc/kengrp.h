#pragma once
// The GRP group-file driver: a "KenSilverman" header, a directory of 12-byte names with sizes,
// and the members stored back to back after it.

#include <memory>
#include <string_view>

#include "qz/vfs/arc/internal.h"

namespace qz {

class VFSDriverKenGrp final : public VFSSimpleArchiveDriverMixin<SimpleFileInfo> {
public:
  // Reads the directory from the archive's current position; every error ("not a KenGrp file",
  // "invalid archive directory", ...) propagates.
  VFSDriverKenGrp(std::string_view prefix, const VFile &archive);

protected:
  std::string_view arcName() const override { return "grp"; }

private:
  void open(const VFile &archive, std::string_view prefix);
};

class KenGrpDetector final : public VFSDriverDetector {
public:
  // Null when the file is not a readable GRP archive; only running out of memory propagates.
  std::unique_ptr<VFSDriver> tryOpen(VFile archive, std::string_view prefix) override;
};

// Registers the GRP detector; part of the system's start-up, after vfsStartup().
void grpStartup();

}  // namespace qz
