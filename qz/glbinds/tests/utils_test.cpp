/*
 * Checks the rounding at zero, at exact powers and just beside them, and on both sides of 2^31,
 * where the result wraps to 0.
 */
#include <gtest/gtest.h>

#include "qz/glbinds/utils.h"

namespace {

TEST(NextPow2, RoundsUpToAPowerOfTwoAndWrapsAbove2To31) {
  struct Case {
    uint32_t n, want;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{800, 1024}, Case{1024, 1024},
                 Case{1025, 2048}, Case{0x7FFFFFFFu, 0x80000000u}, Case{0x80000000u, 0x80000000u},
                 Case{0x80000001u, 0}, Case{0xFFFFFFFFu, 0}})
    EXPECT_EQ(qz::nextPow2(c.n), c.want) << c.n;
}

}  // namespace
