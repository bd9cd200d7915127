#pragma once
// liblzma as the reference encoder of the LZMA tests.

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>

#include "arctest.h"

namespace arctest {

// The raw LZMA stream of `data` under `opt` (its end-marker and size fields are set here):
// neither properties nor a header, which each caller writes as its container wants them.
inline Bytes lzmaEncode(const Bytes &data, lzma_options_lzma opt, bool endMarker) {
  opt.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  opt.ext_size_low = static_cast<uint32_t>(data.size());
  opt.ext_size_high = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream zs = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&zs, filters), LZMA_OK);
  Bytes out(data.size() + data.size() / 2 + 1024);
  zs.next_in = data.data();
  zs.avail_in = data.size();
  zs.next_out = out.data();
  zs.avail_out = out.size();
  EXPECT_EQ(lzma_code(&zs, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(zs.total_out);
  lzma_end(&zs);
  return out;
}

}  // namespace arctest
