// libFuzzer target: the deflate/zlib decoder over arbitrary bytes. The first byte picks raw or
// zlib mode and the output step, so that calls end at every kind of boundary. The same bytes
// then go through the deflate read stream as a file of unknown size, which must deliver what
// the decoder gave directly, and the same again after seeking back.

#include "fuzzread.h"
#include "qz/vfs/decodeerror.h"
#include "qz/vfs/deflatestream.h"
#include "qz/vfs/inflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  static auto inf = std::make_unique<qz::Inflater>();
  const bool raw = data[0] & 1;
  const size_t step = 1 + (size_t{data[0]} >> 1) * 97;
  const uint8_t *p = data + 1;
  size_t left = size - 1;
  auto read = [&](std::span<uint8_t> buf) {
    // Deliver at most 1000 bytes per call, as a short-reading source would.
    size_t n = std::min({buf.size(), left, size_t{1000}});
    std::memcpy(buf.data(), p, n);
    p += n;
    left -= n;
    return static_cast<int>(n);
  };
  constexpr size_t kCap = 1u << 20;
  std::vector<uint8_t> out(step), direct;
  bool complete = false;
  inf->setup(raw);
  try {
    for (;;) {
      auto got = inf->inflate(out, read);
      direct.insert(direct.end(), got.begin(), got.end());
      if (got.size() < out.size()) {
        complete = true;
        break;
      }
      if (direct.size() > kCap) break;
    }
  } catch (const qz::DecodeError &) {
    // Bad data is reported with a message; that is the expected outcome.
  }
  if (!complete) return 0;
  try {
    qz::VFile src = qz::makeMemoryVFile(std::span<const uint8_t>(data + 1, size - 1), "packed");
    qz::VFile f = qz::makeZLibReadVFile(src, raw ? 2 : 1, -1, 0, static_cast<int64_t>(size - 1), "member");
    if (fuzzread::readSome(f, 4096, kCap + 1) != direct) fuzzread::fail("the stream and the decoder disagree");
    f.seek(0);
    fuzzread::readTwice(f, static_cast<int64_t>(direct.size()));
  } catch (const qz::VFSException &) {
  } catch (const qz::DecodeError &) {
  }
  return 0;
}
