#pragma once
// The LTAR driver (version 3, little-endian, uncompressed): a name table, file records and
// directory records that each own a run of the file records; a member is named by its
// directory's name, "/" and its file's name.

#include <memory>
#include <string_view>

#include "qz/vfs/arc/internal.h"

namespace qz {

class VFSDriverFearArch final : public VFSSimpleArchiveDriverMixin<SimpleFileInfo> {
public:
  // Reads the archive from its start; every error ("invalid archive format",
  // "compressed archives aren't supported", ...) propagates.
  VFSDriverFearArch(std::string_view prefix, const VFile &archive);

protected:
  std::string_view arcName() const override { return "arch00"; }

private:
  void open(const VFile &archive, std::string_view prefix);
};

class FearArchDetector final : public VFSDriverDetector {
public:
  // Null when the file is not a readable LTAR archive; only running out of memory propagates.
  std::unique_ptr<VFSDriver> tryOpen(VFile archive, std::string_view prefix) override;
};

// Registers the LTAR detector; part of the system's start-up, after vfsStartup().
void ltarStartup();

}  // namespace qz
