#pragma once
// A whole file held in memory, as a byte source for the tune and bank readers in formats.h
// (they need rawRead, and the bank reader also seek and tell), for tools and tests that read
// a file without the game's file system.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace music {

struct MemSource {
  std::vector<uint8_t> data;
  size_t pos = 0;
  size_t rawRead(std::span<uint8_t> b) {
    if (pos >= data.size()) return 0;
    const size_t n = std::min(b.size(), data.size() - pos);
    std::memcpy(b.data(), data.data() + pos, n);
    pos += n;
    return n;
  }
  int64_t seek(int64_t ofs) {
    if (ofs < 0) throw std::runtime_error("invalid offset");
    pos = static_cast<size_t>(ofs);
    return ofs;
  }
  int64_t tell() const { return static_cast<int64_t>(pos); }
};

}  // namespace music
