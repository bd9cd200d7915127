// A small ZIP reader for the tests: the central directory, and the members decoded with
// liblzma so the archive is checked by a decoder other than the game's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct Entry {
  std::string name;
  unsigned method = 0, flags = 0, versionNeeded = 0;
  uint32_t crc = 0, packed = 0, unpacked = 0, localOffset = 0;
};

// Throws std::runtime_error when the directory is malformed.
std::vector<Entry> readDirectory(const std::vector<uint8_t>& zip);
// The member's unpacked bytes (stored or LZMA); throws on a bad local header or stream.
std::vector<uint8_t> extract(const std::vector<uint8_t>& zip, const Entry& e);
// The raw member data after the local header.
std::vector<uint8_t> rawData(const std::vector<uint8_t>& zip, const Entry& e);

}  // namespace ziptest
