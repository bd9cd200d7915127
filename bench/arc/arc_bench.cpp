// Decoding speed of this system's inflate and LZMA against zlib and liblzma on the same data,
// reported as MB/s of output and as ratios.

#include "qz/vfs/arc/zip.h"
#include "qz/vfs/inflate.h"
#include "qz/vfs/lzmadec.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Game-data-like input: repetitive text with stretches of noise.
const Bytes &sample() {
  static const Bytes data = [] {
    static const char *words[] = {"brindle", "cap ", "orvane", " stage ", "guardian", "\n", "shot", " power-up ",
                                  "0x1F, ", "spr16x16_", "monster ", "    "};
    std::mt19937 rng(42);
    Bytes out;
    while (out.size() < (8u << 20)) {
      if (rng() % 50 == 0) {
        for (int i = 0; i < 200; ++i) out.push_back(static_cast<uint8_t>(rng()));
      } else {
        const char *w = words[rng() % 12];
        out.insert(out.end(), w, w + std::strlen(w));
      }
    }
    out.resize(8u << 20);
    return out;
  }();
  return data;
}

const Bytes &deflated() {
  static const Bytes packed = [] {
    const Bytes &in = sample();
    uLongf len = compressBound(in.size());
    Bytes out(len);
    if (compress2(out.data(), &len, in.data(), in.size(), 6) != Z_OK) throw std::runtime_error("compress2");
    out.resize(len);
    return out;
  }();
  return packed;
}

struct LzmaPacked {
  uint8_t props[5];
  Bytes stream;
  lzma_options_lzma opt;
};

const LzmaPacked &lzmaPacked() {
  static const LzmaPacked packed = [] {
    const Bytes &in = sample();
    LzmaPacked p;
    lzma_lzma_preset(&p.opt, 6);
    p.opt.dict_size = 1u << 22;
    p.opt.ext_flags = 0;
    p.opt.ext_size_low = static_cast<uint32_t>(in.size());
    p.opt.ext_size_high = 0;
    lzma_filter f[2] = {{LZMA_FILTER_LZMA1EXT, &p.opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&zs, f) != LZMA_OK) throw std::runtime_error("lzma encoder");
    p.stream.resize(in.size() + 4096);
    zs.next_in = in.data();
    zs.avail_in = in.size();
    zs.next_out = p.stream.data();
    zs.avail_out = p.stream.size();
    if (lzma_code(&zs, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma encode");
    p.stream.resize(zs.total_out);
    lzma_end(&zs);
    p.props[0] = static_cast<uint8_t>((p.opt.pb * 5 + p.opt.lp) * 9 + p.opt.lc);
    for (int i = 0; i < 4; ++i) p.props[1 + i] = static_cast<uint8_t>(p.opt.dict_size >> (8 * i));
    return p;
  }();
  return packed;
}

void finish(benchmark::State &state, size_t produced) {
  if (produced != sample().size()) state.SkipWithError("wrong output size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample().size()));
}

void BM_InflateOwn(benchmark::State &state) {
  const Bytes &packed = deflated();
  auto inf = std::make_unique<qz::Inflater>();
  Bytes out(32768);
  size_t produced = 0;
  for (auto _ : state) {
    size_t pos = 0;
    auto read = [&](std::span<uint8_t> buf) {
      size_t n = std::min(buf.size(), packed.size() - pos);
      std::memcpy(buf.data(), packed.data() + pos, n);
      pos += n;
      return static_cast<int>(n);
    };
    inf->setup(false);
    produced = 0;
    for (;;) {
      auto got = inf->inflate(out, read);
      produced += got.size();
      if (got.size() < out.size()) break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, produced);
}

void BM_InflateZlib(benchmark::State &state) {
  const Bytes &packed = deflated();
  Bytes out(32768);
  size_t produced = 0;
  for (auto _ : state) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef *>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    produced = 0;
    int r;
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      r = inflate(&zs, Z_NO_FLUSH);
      produced += out.size() - zs.avail_out;
    } while (r == Z_OK);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, produced);
}

void BM_LzmaOwn(benchmark::State &state) {
  const LzmaPacked &p = lzmaPacked();
  Bytes out(32768);
  size_t produced = 0;
  for (auto _ : state) {
    qz::LzmaDecoderState s;
    qz::lzmaDecoderAllocate(s, p.props, sample().size());
    qz::lzmaDecoderInit(s);
    size_t inPos = 0;
    produced = 0;
    while (produced < sample().size()) {
      size_t outLen = std::min(out.size(), sample().size() - produced);
      size_t inLen = std::min<size_t>(32768, p.stream.size() - inPos);
      qz::LzmaStatus st;
      if (qz::lzmaDecodeToBuffer(s, out.data(), &outLen, p.stream.data() + inPos, &inLen, qz::LzmaFinishAny, &st) != 0)
        break;
      inPos += inLen;
      produced += outLen;
      if (outLen == 0 && inLen == 0) break;
    }
    qz::lzmaDecoderFree(s);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, produced);
}

void BM_LzmaLiblzma(benchmark::State &state) {
  const LzmaPacked &p = lzmaPacked();
  Bytes out(32768);
  size_t produced = 0;
  for (auto _ : state) {
    lzma_options_lzma opt = p.opt;
    opt.ext_size_low = static_cast<uint32_t>(sample().size());
    lzma_filter f[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&zs, f) != LZMA_OK) state.SkipWithError("lzma decoder");
    zs.next_in = p.stream.data();
    zs.avail_in = p.stream.size();
    produced = 0;
    lzma_ret r;
    do {
      zs.next_out = out.data();
      zs.avail_out = out.size();
      r = lzma_code(&zs, LZMA_RUN);
      produced += out.size() - zs.avail_out;
    } while (r == LZMA_OK && produced < sample().size());
    lzma_end(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, produced);
}

// A ZIP of n one-byte stored members, every tenth name repeated, built in memory.
const Bytes &manyMembers(size_t n) {
  static std::map<size_t, Bytes> cache;
  Bytes &out = cache[n];
  if (!out.empty()) return out;
  auto put16 = [](Bytes &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](Bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  Bytes cd;
  const uint8_t data = 'x';
  const uint32_t crc = static_cast<uint32_t>(crc32(0, &data, 1));
  for (size_t i = 0; i < n; ++i) {
    std::string name = "dir" + std::to_string(i % 97) + "/member" + std::to_string(i % 10 == 0 ? 0 : i) + ".dat";
    uint32_t ofs = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, crc);
    put32(out, 1);
    put32(out, 1);
    put16(out, static_cast<unsigned>(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(data);
    put32(cd, 0x02014b50);
    put16(cd, 10);
    put16(cd, 10);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0);
    put32(cd, crc);
    put32(cd, 1);
    put32(cd, 1);
    put16(cd, static_cast<unsigned>(name.size()));
    put32(cd, 0);  // extra and comment lengths
    put32(cd, 0);  // disk, internal attributes
    put32(cd, 0);  // external attributes
    put32(cd, ofs);
    cd.insert(cd.end(), name.begin(), name.end());
  }
  uint32_t cdOfs = static_cast<uint32_t>(out.size());
  out.insert(out.end(), cd.begin(), cd.end());
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, static_cast<unsigned>(n & 0xFFFF));
  put16(out, static_cast<unsigned>(n & 0xFFFF));
  put32(out, static_cast<uint32_t>(cd.size()));
  put32(out, cdOfs);
  put16(out, 0);
  return out;
}

void BM_MountZip(benchmark::State &state) {
  const Bytes &zip = manyMembers(static_cast<size_t>(state.range(0)));
  qz::VFile f = qz::makeMemoryVFile(zip, "many.zip");
  for (auto _ : state) {
    qz::VFSDriverZip drv("", f);
    if (drv.entryCount() != state.range(0)) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(drv.entryCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenZipMembers(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Bytes &zip = manyMembers(n);
  qz::VFile f = qz::makeMemoryVFile(zip, "many.zip");
  qz::VFSDriverZip drv("", f);
  size_t i = 0;
  for (auto _ : state) {
    std::string name = "DIR" + std::to_string(i % 97) + "/Member" + std::to_string(i % 10 == 0 ? 0 : i) + ".dat";
    qz::VFile m = drv.tryOpen(name, true);
    if (!m.isOpen()) state.SkipWithError("member not found");
    i = (i + 7919) % n;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MountZip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenZipMembers)->Arg(10000)->Arg(100000);

BENCHMARK(BM_InflateOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaLiblzma)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's output rate so that the ratios can be printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
    }
  }
};

void printRatio(const RateReporter &rep, const char *label, const std::string &own, const std::string &ref) {
  auto a = rep.rate.find(own), b = rep.rate.find(ref);
  if (a == rep.rate.end() || b == rep.rate.end() || b->second <= 0) return;
  std::printf("%-8s own %8.1f MB/s, reference %8.1f MB/s, own/reference %.3f\n", label, a->second / 1e6,
              b->second / 1e6, a->second / b->second);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printRatio(rep, "inflate", "BM_InflateOwn", "BM_InflateZlib");
  printRatio(rep, "lzma", "BM_LzmaOwn", "BM_LzmaLiblzma");
  benchmark::Shutdown();
  return 0;
}
