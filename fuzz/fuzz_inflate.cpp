// libFuzzer target: the deflate/zlib decoder over arbitrary bytes. The first byte picks raw or
// zlib mode and the output step, so that calls end at every kind of boundary. Each input is
// decoded twice: in that step, and in steps too small for the fast loop, which leaves only the
// careful path; both must give the same bytes and fail with the same message. A complete
// stream then goes through the deflate read stream as a file of unknown size, which must deliver
// what the decoder gave directly, and the same again after seeking back.

#include "fuzzread.h"
#include "qz/vfs/decodeerror.h"
#include "qz/vfs/deflatestream.h"
#include "qz/vfs/inflate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kOutputCap = 8u << 20;
// Outputs up to this size are also read through the stream.
constexpr size_t kStreamCap = 1u << 20;

struct Run {
  std::vector<uint8_t> out;
  std::string error;
  bool capped = false;
};

Run decode(qz::Inflater &inf, bool raw, const uint8_t *p, size_t left, size_t step) {
  auto read = [&](std::span<uint8_t> buf) {
    // Deliver at most 1000 bytes per call, as a short-reading source would.
    size_t n = std::min({buf.size(), left, size_t{1000}});
    std::memcpy(buf.data(), p, n);
    p += n;
    left -= n;
    return static_cast<int>(n);
  };
  Run r;
  std::vector<uint8_t> buf(step);
  inf.setup(raw);
  try {
    for (;;) {
      auto got = inf.inflate(buf, read);
      r.out.insert(r.out.end(), got.begin(), got.end());
      if (got.size() < buf.size()) break;
      if (r.out.size() > kOutputCap) {
        r.capped = true;
        break;
      }
    }
  } catch (const qz::DecodeError &e) {
    // Bad data is reported with a message; that is the expected outcome.
    r.error = e.what();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  static auto inf = std::make_unique<qz::Inflater>();
  const bool raw = data[0] & 1;
  const size_t step = 1 + (size_t{data[0]} >> 1) * 97;
  const Run a = decode(*inf, raw, data + 1, size - 1, step);
  const Run b = decode(*inf, raw, data + 1, size - 1, 273);
  if (a.capped || b.capped) return 0;
  // A failing call delivers nothing, so the runs may stop at different points before the same
  // fault; what both delivered must agree.
  const size_t common = std::min(a.out.size(), b.out.size());
  if (a.error != b.error || !std::equal(a.out.begin(), a.out.begin() + common, b.out.begin()) ||
      (a.error.empty() && a.out.size() != b.out.size()))
    fuzzread::fail("the fast and the careful path disagree");
  if (!a.error.empty() || a.out.size() > kStreamCap) return 0;
  try {
    qz::VFile src = qz::makeMemoryVFile(std::span<const uint8_t>(data + 1, size - 1), "packed");
    qz::VFile f = qz::makeZLibReadVFile(src, raw ? 2 : 1, -1, 0, static_cast<int64_t>(size - 1), "member");
    if (fuzzread::readSome(f, 4096, kStreamCap + 1) != a.out) fuzzread::fail("the stream and the decoder disagree");
    f.seek(0);
    fuzzread::readTwice(f, static_cast<int64_t>(a.out.size()));
  } catch (const qz::VFSException &) {
  } catch (const qz::DecodeError &) {
  }
  return 0;
}
