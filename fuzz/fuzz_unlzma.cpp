// libFuzzer target: the LZMA member decoder over a memory file. The first 4 bytes give the
// member's unpacked size (little-endian, capped), the rest is the member's packed data.

#include "fuzzread.h"
#include "qz/vfs/decodeerror.h"
#include "qz/vfs/decoderstream.h"
#include "qz/vfs/lzmadec.h"
#include "qz/vfs/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > (1u << 18)) return 0;
  uint32_t unpacked = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  unpacked %= 4u << 20;
  try {
    qz::VFile src = qz::makeMemoryVFile(std::span<const uint8_t>(data + 4, size - 4), "packed");
    using Stream = qz::VStreamDecoderLowLevelRO<qz::Unlzmaer, qz::Unlzmaer::kBufferSize>;
    qz::VFile f = qz::makeDecoderVFile("member", Stream(src, 14, unpacked, 0, static_cast<int64_t>(size - 4)));
    // Never more than the directory promised; a restart and a skip forward decode the same data.
    fuzzread::readTwice(f, unpacked);
  } catch (const qz::VFSException &) {
  } catch (const qz::DecodeError &) {
  }
  return 0;
}
