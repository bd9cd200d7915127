// libFuzzer target: the deflate/zlib decoder over arbitrary bytes. The first byte picks raw or
// zlib mode and the output step, so that calls end at every kind of boundary.

#include "qz/vfs/decodeerror.h"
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
  std::vector<uint8_t> out(step);
  size_t total = 0;
  inf->setup(raw);
  try {
    for (;;) {
      auto got = inf->inflate(out, read);
      total += got.size();
      if (got.size() < out.size() || total > (8u << 20)) break;
    }
  } catch (const qz::DecodeError &) {
    // Bad data is reported with a message; that is the expected outcome.
  }
  return 0;
}
