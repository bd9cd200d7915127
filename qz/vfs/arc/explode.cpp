/*
 * Expands imploded data one symbol at a time. setup() binds the packed range and, through reset(),
 * reads the code lengths and builds two or three trees from them. Each unpack() call then decodes
 * one literal or one match, writes it into a circular window and hands the same bytes to the sink.
 * Matches read from that window, so output depends on all the calls before it. close() releases
 * the trees and the window, after which setup() has to run again.
 */
#include "qz/vfs/arc/explode.h"

#include <cstring>
#include <utility>

#include "qz/vfs/decodeerror.h"

namespace qz {

namespace {
constexpr uint16_t kBranch = 0x8000;
constexpr uint32_t kWindowMask = 32767;
}  // namespace

void Exploder::setup(VFile src, unsigned flags, uint64_t start, uint32_t pksize, uint32_t size) {
  rd_.setup(std::move(src), start, pksize, size);
  flags_ = flags;
  if (!st_) st_ = std::make_unique<State>();
  lit_ = {st_->litNodes, 320, 256, 0};
  len_ = {st_->lenNodes, 64, 64, 0};
  dist_ = {st_->distNodes, 64, 64, 0};
  reset();
}

void Exploder::reset() {
  rd_.reset();
  // A match may reach back before the first byte written, and must then find zeros, not the
  // previous member's data.
  std::memset(st_->window, 0, sizeof st_->window);
  winPos_ = 0;
  if (rd_.unpackedLeft() == 0) return;
  if (flags_ & 4) {
    minMatch_ = 3;
    readTreeLengths(lit_.maxSymbols);
    buildTree(lit_);
  } else {
    minMatch_ = 2;
  }
  readTreeLengths(len_.maxSymbols);
  buildTree(len_);
  readTreeLengths(dist_.maxSymbols);
  buildTree(dist_);
}

void Exploder::close() {
  rd_.close();
  st_.reset();
}

void Exploder::readTreeLengths(uint16_t maxSymbols) {
  // A description cut short by the end of the packed data reads as bytes of -1 (length 16,
  // repeat 16); such a tree fails to build or decodes garbage, but never reads past the tables.
  const int count = rd_.readByteOrEof() + 1;
  unsigned stored = 0;
  for (int i = 0; i < count; ++i) {
    // The low four bits hold the length less one and the high four the repeat less one: 0x35 gives
    // 6 bits for 4 symbols.
    const int b = rd_.readByteOrEof();
    const unsigned bits = static_cast<unsigned>(b & 15) + 1;
    const unsigned repeat = static_cast<unsigned>((b >> 4) & 15) + 1;
    if (stored + repeat > maxSymbols) throwDecodeError("invalid huffman tree");
    for (unsigned r = 0; r < repeat; ++r) lengths_[stored++] = bits;
  }
  symbolCount_ = static_cast<uint16_t>(stored);
}

int Exploder::nextSymbolOfLength(unsigned depth) {
  uint16_t &next = nextOfDepth_[depth];
  while (next < symbolCount_) {
    const uint16_t s = next++;
    if (lengths_[s] == depth) return s;
  }
  return -1;
}

void Exploder::buildTree(Tree &t) {
  std::memset(nextOfDepth_, 0, sizeof nextOfDepth_);
  depth_ = 0;
  t.used = 0;
  buildSubtree(t);
}

// A node takes its index before its children are built, so the bit 1 child lands on the next index
// and only the bit 0 child needs its index stored.
uint16_t Exploder::buildSubtree(Tree &t) {
  // An incomplete code keeps branching until it runs out of depth.
  if (depth_ >= 16 || t.used >= t.capacity) throwDecodeError("invalid huffman tree");
  const uint16_t idx = t.used++;
  const unsigned d = ++depth_;
  ExploderNode node;
  if (int s = nextSymbolOfLength(d); s >= 0) {
    node.entry1 = static_cast<uint16_t>(s);
  } else {
    node.entry1 = kBranch;
    buildSubtree(t);  // lands at idx + 1
  }
  if (int s = nextSymbolOfLength(d); s >= 0) {
    node.entry0 = static_cast<uint16_t>(s);
  } else {
    node.entry0 = kBranch;
    node.next0 = buildSubtree(t);
  }
  t.nodes[idx] = node;
  --depth_;
  return idx;
}

unsigned Exploder::decodeSymbol(const Tree &t) {
  unsigned n = 0;
  for (;;) {
    const ExploderNode &node = t.nodes[n];
    if (rd_.readBit()) {
      if (!(node.entry1 & kBranch)) return node.entry1;
      ++n;
    } else {
      if (!(node.entry0 & kBranch)) return node.entry0;
      n = node.next0;
    }
  }
}

bool Exploder::unpack(Sink sink) {
  if (rd_.unpackedLeft() == 0) return false;
  uint8_t *win = st_->window;
  if (rd_.readBit()) {
    const uint8_t b = static_cast<uint8_t>((flags_ & 4) ? decodeSymbol(lit_) : rd_.readBits(8));
    win[winPos_] = b;
    winPos_ = (winPos_ + 1) & kWindowMask;
    sink(std::span<const uint8_t>(&b, 1));
    return true;
  }
  const unsigned lowBits = (flags_ & 2) ? 7 : 6;
  const unsigned low = rd_.readBits(lowBits);
  // With 7 low bits, a distance symbol of 2 and low bits of 5 give (2 << 7) + 5 + 1 = 262.
  const uint32_t dist = (decodeSymbol(dist_) << lowBits) + low + 1;
  unsigned length = decodeSymbol(len_);
  if (length == 63) length += rd_.readBits(8);
  length += minMatch_;
  // Room for the longest match: 63, up to 255 from the extra byte and a minimum of 3, 321 bytes in
  // all.
  uint8_t out[63 + 255 + 3];
  uint32_t from = (winPos_ - dist) & kWindowMask;
  // Copied byte by byte because a match may overlap its own output: at distance 1 it repeats the
  // last byte.
  for (unsigned i = 0; i < length; ++i) {
    const uint8_t b = win[from];
    from = (from + 1) & kWindowMask;
    win[winPos_] = b;
    winPos_ = (winPos_ + 1) & kWindowMask;
    out[i] = b;
  }
  sink(std::span<const uint8_t>(out, length));
  return true;
}

}  // namespace qz
