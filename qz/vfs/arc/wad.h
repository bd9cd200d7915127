#pragma once
// The WAD driver ("IWAD" and "PWAD"): flat 8-byte lump names, turned into folders by the
// format's conventions, so that lumps between S_START and S_END become sprites/..., and the
// lumps after a map marker such as E1M1 or MAP01 become e1m1/..., with the marker itself as
// e1m1/header.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "qz/vfs/arc/internal.h"

namespace qz {

// Whether a raw lump name (up to its first zero byte) names a map: ExMy with one or two digits
// each, or MAP followed by two or more digits; capital letters only.
bool isWadMapName(std::span<const uint8_t, 8> name) noexcept;
// Whether a raw lump name is one of the lumps that make up a map (THINGS, LINEDEFS, ...), in
// any letter case.
bool isWadMapLump(std::span<const uint8_t, 8> name) noexcept;

class VFSDriverWad final : public VFSSimpleArchiveDriverMixin<SimpleFileInfo> {
public:
  // Reads the header from the archive's current position, then the directory; every error
  // ("not a WAD file", "invalid archive file", ...) propagates.
  VFSDriverWad(std::string_view prefix, const VFile &archive);

protected:
  std::string_view arcName() const override { return "wad"; }

private:
  void open(const VFile &archive, std::string_view prefix);
};

class WadDetector final : public VFSDriverDetector {
public:
  // Null when the file is not a readable WAD archive; only running out of memory propagates.
  std::unique_ptr<VFSDriver> tryOpen(VFile archive, std::string_view prefix) override;
};

// Registers the WAD detector; part of the system's start-up, after vfsStartup().
void wadStartup();

}  // namespace qz
