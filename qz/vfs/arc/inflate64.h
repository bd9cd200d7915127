#pragma once
// Decoder of ZIP members stored with method 9 (deflate64): deflate blocks with a 65536-byte
// window, length code 285 taking 16 extra bits (lengths 3 to 65538) and distance codes 30 and
// 31 (up to 65536 back). Each unpack call runs one step: one literal, one match, one end of
// block, one stored block or one set of dynamic tables. Output is staged in the window and
// handed on each time the window fills, then once more at the end.

#include <cstdint>
#include <memory>
#include <span>

#include "qz/vfs/arc/zippacked.h"
#include "qz/vfs/inflate.h"  // FunctionRef

namespace qz {

class Inflater64 {
public:
  using Sink = FunctionRef<void(std::span<const uint8_t>)>;
  static constexpr uint32_t kWindowSize = 65536;
  static constexpr uint32_t kUnpackBufferSize = kWindowSize;

  // Canonical Huffman code: codes per length and the symbols in code order.
  struct Code {
    uint16_t count[16];
    uint16_t symbol[288];
  };

  Inflater64();
  ~Inflater64();
  Inflater64(const Inflater64 &) = delete;
  Inflater64 &operator=(const Inflater64 &) = delete;
  Inflater64(Inflater64 &&) noexcept;
  Inflater64 &operator=(Inflater64 &&) noexcept;

  void setup(VFile src, unsigned flags, uint64_t start, uint32_t pksize, uint32_t size);
  void reset();
  bool unpack(Sink sink);
  void close();

private:
  struct State;

  [[noreturn]] void corrupted();
  void needBits(unsigned n);
  unsigned takeBits(unsigned n);
  uint8_t takeInputByte();
  unsigned decode(const Code &c);
  void put(uint8_t b, Sink &sink);
  bool step(Sink &sink);
  void storedBlock(Sink &sink);
  void dynamicTables();
  void copyMatch(Sink &sink);

  const uint8_t *next_ = nullptr;
  uint32_t avail_ = 0;
  std::unique_ptr<State> st_;
  ZipPackedReader rd_;
};

}  // namespace qz
