#pragma once
// Decoder of ZIP members stored with method 6 (implode): a sliding window of 4 or 8 KB with two
// or three Shannon-Fano trees sent at the start of the packed data.

#include <cstdint>
#include <memory>
#include <span>

#include "qz/vfs/arc/zippacked.h"
#include "qz/vfs/inflate.h"  // FunctionRef

namespace qz {

struct ExploderNode {
  // 0x8000 marks a branch: bit 1 goes on at the node that follows in the array, bit 0 at `next0`.
  uint16_t entry1 = 0;
  uint16_t entry0 = 0;
  uint16_t next0 = 0;
};

class Exploder {
public:
  using Sink = FunctionRef<void(std::span<const uint8_t>)>;
  static constexpr uint32_t kUnpackBufferSize = 512;

  Exploder() = default;
  Exploder(const Exploder &) = delete;
  Exploder &operator=(const Exploder &) = delete;
  Exploder(Exploder &&) noexcept = default;
  Exploder &operator=(Exploder &&) noexcept = default;

  // `flags`: the member's general-purpose flags (bit 1: 8 KB window, bit 2: literal tree).
  void setup(VFile src, unsigned flags, uint64_t start, uint32_t pksize, uint32_t size);
  void reset();
  bool unpack(Sink sink);
  void close();

private:
  struct Tree {
    ExploderNode *nodes;
    uint16_t capacity;
    uint16_t maxSymbols;
    uint16_t used;
  };
  struct State {
    ExploderNode litNodes[320];
    ExploderNode lenNodes[64];
    ExploderNode distNodes[64];
    uint8_t window[32768];
  };

  void readTreeLengths(uint16_t maxSymbols);
  void buildTree(Tree &t);
  uint16_t buildSubtree(Tree &t);
  int nextSymbolOfLength(unsigned depth);
  unsigned decodeSymbol(const Tree &t);

  ZipPackedReader rd_;
  std::unique_ptr<State> st_;
  Tree lit_{}, len_{}, dist_{};
  uint8_t depth_ = 0;
  uint16_t nextOfDepth_[17] = {};
  uint16_t symbolCount_ = 0;
  uint32_t lengths_[256] = {};
  unsigned minMatch_ = 2;
  unsigned flags_ = 0;
  uint32_t winPos_ = 0;
};

}  // namespace qz
