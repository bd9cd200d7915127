#pragma once
// LZMA decoding: the format's core decoder (range decoder, literal/match/repeated-match decoding
// into a sliding dictionary, optional end marker) and `Unlzmaer`, the decoder of ZIP members
// stored with method 14.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "qz/common/functionref.h"
#include "qz/vfs/vfs.h"

namespace qz {

enum LzmaStatus : int {
  LzmaStatusNotSpecified = 0,
  LzmaStatusFinishedWithMark = 1,
  LzmaStatusNotFinished = 2,
  LzmaStatusNeedsMoreInput = 3,
  LzmaStatusMaybeFinishedWithoutMark = 4,
};

enum LzmaFinishMode : int { LzmaFinishAny = 0, LzmaFinishEnd = 1 };

// Result codes of the core.
enum : int { LzmaOk = 0, LzmaErrorData = 1, LzmaErrorMem = 2, LzmaErrorUnsupported = 4 };

struct LzmaProps {
  unsigned lc = 0, lp = 0, pb = 0;
  uint32_t dicSize = 0;
};

// Decodes the 5 property bytes; LzmaErrorUnsupported when the first byte is 225 or more.
int lzmaDecodeProps(LzmaProps &props, std::span<const uint8_t> data);

// The dictionary buffer size the properties ask for (rounded up as memory managers like it).
uint32_t lzmaDictBufferSize(uint32_t dicSize);

struct LzmaDecoderState {
  static constexpr unsigned kRequiredInputMax = 20;

  LzmaDecoderState() = default;
  LzmaDecoderState(const LzmaDecoderState &) = delete;
  LzmaDecoderState &operator=(const LzmaDecoderState &) = delete;
  LzmaDecoderState(LzmaDecoderState &&) noexcept = default;
  LzmaDecoderState &operator=(LzmaDecoderState &&) noexcept = default;

  // Rings up to this size are allocated whole at the start; a larger one (a dictionary above
  // every encoder preset over a member at least as large, or a damaged size field) starts at
  // this size and grows as the output reaches its end, so that no stream asks for gigabytes
  // at once.
  static constexpr size_t kDictionaryUpFront = size_t{64} << 20;

  // The dictionary buffer: allocated without being filled, so the pages the output never
  // reaches are never touched and cost nothing. A moved-from buffer is empty.
  struct Dictionary {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;

    Dictionary() = default;
    Dictionary(Dictionary &&o) noexcept : bytes(std::move(o.bytes)), size(std::exchange(o.size, 0)) {}
    Dictionary &operator=(Dictionary &&o) noexcept {
      bytes = std::move(o.bytes);
      size = std::exchange(o.size, 0);
      return *this;
    }
    uint8_t &operator[](size_t i) { return bytes[i]; }
    const uint8_t &operator[](size_t i) const { return bytes[i]; }
  };

  LzmaProps prop;
  std::vector<uint16_t> probs;
  // The dictionary: dicBufSize is its full (circular) size, dic.size what is allocated of it
  // (all of it but for rings above kDictionaryUpFront).
  Dictionary dic;
  size_t dicBufSize = 0;
  uint32_t range = 0, code = 0;
  size_t dicPos = 0;
  uint32_t processedPos = 0;
  uint32_t checkDicSize = 0;
  uint32_t reps[4] = {0, 0, 0, 0};
  unsigned state = 0;
  uint32_t remainLen = 0;
  bool needFlush = true;
  bool needInitState = true;
  bool finishedWithMark = false;
  uint8_t tempBuf[kRequiredInputMax] = {};
  unsigned tempBufSize = 0;
};

// Decodes the properties and allocates the probability array and the dictionary. The dictionary
// is sized from the properties but never above `usableSize` rounded up to 4096 (no match can
// reach further back than what the stream produces), and at least 4096 bytes.
int lzmaDecoderAllocate(LzmaDecoderState &s, std::span<const uint8_t> props, uint64_t usableSize);
void lzmaDecoderInit(LzmaDecoderState &s);
// Decodes into the dictionary up to dicLimit (at most the allocated part of the buffer).
int lzmaDecodeToDic(LzmaDecoderState &s, size_t dicLimit, const uint8_t *src, size_t *srcLen, LzmaFinishMode mode,
                    LzmaStatus *status);
// Decodes into a caller buffer; destLen and srcLen are in/out.
int lzmaDecodeToBuffer(LzmaDecoderState &s, uint8_t *dest, size_t *destLen, const uint8_t *src, size_t *srcLen,
                       LzmaFinishMode mode, LzmaStatus *status);
void lzmaDecoderFree(LzmaDecoderState &s);


// Decoder of ZIP members stored with method 14: reads the ZIP LZMA header, then feeds the packed
// data through the core in 32768-byte blocks and hands each decoded chunk (at most 32768 bytes)
// to the sink.
class Unlzmaer {
public:
  static constexpr uint32_t kBufferSize = 32768;
  using Sink = FunctionRef<void(std::span<const uint8_t>)>;

  Unlzmaer() = default;
  Unlzmaer(const Unlzmaer &) = delete;
  Unlzmaer &operator=(const Unlzmaer &) = delete;
  Unlzmaer(Unlzmaer &&) noexcept = default;
  Unlzmaer &operator=(Unlzmaer &&) noexcept = default;
  ~Unlzmaer() = default;

  void setup(VFile src, unsigned flags, uint64_t start, uint32_t pksize, uint32_t size);
  void reset();
  // One step; false when nothing more will come.
  bool unpack(Sink sink);
  void close();

private:
  void readHeader();
  void readPacked(uint8_t *dst, size_t count);

  uint64_t start_ = 0;
  uint32_t pksize_ = 0;
  uint32_t size_ = 0;
  LzmaDecoderState core_;
  bool headerRead_ = false;
  std::unique_ptr<uint8_t[]> ibuf_;
  std::unique_ptr<uint8_t[]> obuf_;
  uint32_t ibpos_ = 0;
  uint32_t ibused_ = 0;
  uint64_t rdpos_ = 0;
  uint64_t pkleft_ = 0;
  uint64_t unleft_ = 0;
  VFile src_;
};

}  // namespace qz
