// The built-in archive: a ZIP whose members are LZMA-compressed (method 14) or stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace datac {

uint32_t crc32(const uint8_t* data, size_t len, uint32_t crc = 0);

// The member data of a method-14 ZIP entry: the 4-byte ZIP LZMA header (LZMA version 9.15,
// properties size 5), the 5 property bytes (lc 3, lp 0, pb 2, the dictionary size) and a raw
// LZMA stream without an end marker: the reader stops at the unpacked size.
std::vector<uint8_t> zipLzmaPayload(const std::vector<uint8_t>& data, uint32_t dictSize);

struct ZipMember {
  std::string name;
  std::vector<uint8_t> data;
  bool stored = false;
};

// Members in the given order, one disk, no comments or extra fields, a fixed time stamp so the
// archive is the same from build to build.
std::vector<uint8_t> buildZip(const std::vector<ZipMember>& members, uint32_t dictSize);

// A C++ source defining the archive image as `builtinPakData` and its length `builtinPakSize`.
std::string cppArraySource(const std::vector<uint8_t>& bytes);

// Little-endian numbers appended to a byte vector.
void put16(std::vector<uint8_t>& v, unsigned x);
void put32(std::vector<uint8_t>& v, uint32_t x);

std::vector<uint8_t> readBinaryFile(const std::filesystem::path& path);
void writeBinaryFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Writes only when the contents differ, so an unchanged archive does not recompile the game.
void writeFileIfChanged(const std::filesystem::path& path, const std::string& text);

}  // namespace datac
