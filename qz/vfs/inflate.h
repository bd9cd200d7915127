#pragma once
// Resumable deflate (bare, or inside the zlib wrapper) decoder.
//
// The caller asks for up to n bytes at a time; the decoder stops exactly when the caller's buffer
// is full and keeps its whole state (block, pending match, bits, window, input) for the next call.
// Input is pulled through a read callback handed in with every call. The record owns no heap
// memory: the owner allocates it once (it is large) and may restart it with setup().
//
// Huffman data is decoded by a fast loop while the input buffer and the caller's buffer hold
// enough, and by a careful path everywhere else (the stream's ends, every error); the two give
// the same bytes and the same errors at the same point. The fast loop may scribble up to 15
// bytes past the part of the caller's buffer it returns, never past the buffer's end.

#include <cstdint>
#include <span>

#include "qz/common/functionref.h"

namespace qz {

class Inflater {
public:
  static constexpr uint32_t kWindowSize = 65536;
  static constexpr uint32_t kInputSize = 65536;

  // Canonical Huffman code: code counts per length and the symbols in code order. `fast` maps
  // the next 9 input bits to (length << 10 | symbol) for codes of up to 9 bits, 0 where the bits
  // start no such code; it is left unused (fastOk false) for an oversubscribed code, which only
  // the bit-by-bit walk decodes as intended.
  struct DecodeTable {
    uint16_t count[16];
    uint16_t symbol[288];
    uint16_t fast[512];
    bool fastOk;
  };

  enum State : int { ZlibHeader = 0, BlockHeader = 1, StoredData = 2, HuffmanData = 3, Done = 4, Dead = 5 };

  // Fills the given buffer (the decoder's own input buffer); returns bytes placed (at least 1),
  // 0 at the end of the input, negative on a read error.
  using ReadFn = FunctionRef<int(std::span<uint8_t>)>;

  Inflater() = default;
  Inflater(const Inflater &) = delete;
  Inflater &operator=(const Inflater &) = delete;

  // Prepares for a new stream; may be called again to restart from scratch.
  void setup(bool raw);

  // Decodes into dest; the result is the filled first part of dest. It is shorter than dest
  // only at the end of the stream (and empty once the stream has ended).
  std::span<uint8_t> inflate(std::span<uint8_t> dest, ReadFn read);

  int state() const { return state_; }

private:
  uint8_t takeByte(ReadFn &read);
  unsigned takeBit(ReadFn &read);
  unsigned takeBits(ReadFn &read, int n);
  unsigned decodeSymbol(ReadFn &read, const DecodeTable &t);
  // The next bits already held (bit buffer and input buffer), without calling the callback.
  unsigned peekBits(uint32_t &bits) const;
  void dropBits(unsigned n);
  void readDynamicTables(ReadFn &read);
  void readTrailer(ReadFn &read);
  void startStored(ReadFn &read);
  void readZlibHeader(ReadFn &read);
  void put(uint8_t b);
  void adlerUpdate(const uint8_t *p, size_t n);
  size_t run(std::span<uint8_t> dest, ReadFn &read);

  // The fast loop over a Huffman block: used while the input buffer holds a whole symbol with
  // its extra bits and the caller's buffer has room for the longest match. It writes straight
  // into the caller's buffer and leaves every other case (the stream's ends, codes or distances
  // the careful path must refuse, an oversubscribed code) to the careful path, so that results
  // and errors are those of the careful path. Returns the new output count.
  size_t fastRun(uint8_t *dest, size_t n, size_t size);
  // Appends output already placed in the caller's buffer to the window.
  void windowAppend(const uint8_t *p, size_t n);
  void buildFastTables();

  // Fast-loop table sizes: a first level indexed by the next 10 (literal/length) or 8
  // (distance) bits, and second-level tables for longer codes, one per first-level slot at
  // most and per symbol at most.
  static constexpr unsigned kLitRootBits = 10, kDistRootBits = 8;
  static constexpr unsigned kLitFastSize = (1u << kLitRootBits) + 288 * (1u << (15 - kLitRootBits));
  static constexpr unsigned kDistFastSize = (1u << kDistRootBits) + 32 * (1u << (15 - kDistRootBits));

  uint32_t pending_ = 0;
  uint32_t matchDist_ = 0;
  const DecodeTable *litTable_ = nullptr;
  const DecodeTable *distTable_ = nullptr;
  bool final_ = false;
  int state_ = Dead;
  bool raw_ = false;
  uint16_t bitBuf_ = 0;
  int bitsLeft_ = 0;
  DecodeTable dynLit_{};
  DecodeTable dynDist_{};
  uint32_t adler1_ = 1, adler2_ = 0;
  uint32_t adlerCountdown_ = 5552;
  uint8_t window_[kWindowSize];
  uint32_t winPos_ = 0;
  uint8_t input_[kInputSize];
  int inPos_ = 0, inCount_ = 0;
  bool inExhausted_ = false;

  // Where the current call writes its output.
  uint8_t *out_ = nullptr;

  const uint32_t *litFast_ = nullptr;  // null: the fast loop is not used for this block
  const uint32_t *distFast_ = nullptr;
  uint32_t dynLitFast_[kLitFastSize];
  uint32_t dynDistFast_[kDistFastSize];
};

// Builds a decode table from code lengths (throws "invalid lengths").
void inflateBuildTable(Inflater::DecodeTable &t, std::span<const uint8_t> lengths);

}  // namespace qz
