#pragma once
// Opening ZIP members stored with the older methods: 1 (shrink), 2 to 5 (reduce), 6 (implode)
// and 9 (deflate64), each as a read-only, seekable decoder stream.

#include <cstdint>
#include <string_view>

#include "qz/vfs/decoderstream.h"
#include "qz/vfs/arc/explode.h"
#include "qz/vfs/arc/inflate64.h"
#include "qz/vfs/arc/unreduce.h"
#include "qz/vfs/arc/unshrink.h"

namespace qz {

using ExplodeStream = VStreamDecoderLowLevelRO<Exploder, Exploder::kUnpackBufferSize>;
using UnshrinkStream = VStreamDecoderLowLevelRO<Deshrinker, Deshrinker::kUnpackBufferSize>;
using UnreduceStream = VStreamDecoderLowLevelRO<Inductor, Inductor::kUnpackBufferSize>;
using Inflate64Stream = VStreamDecoderLowLevelRO<Inflater64, Inflater64::kUnpackBufferSize>;

// Opens the member whose packed data starts at `start` in `source` as a file named `name`.
// `method` and `flags` are the local header's compression method and general-purpose flags.
// Any method other than 1 to 6 and 9 fails with "unsupported ZIP method". A damaged implode
// header (its trees are read here) fails with the decoder's message.
VFile openZipLegacyMember(std::string_view name, VFile source, int64_t start, int64_t packedSize,
                          int64_t unpackedSize, uint16_t method, uint16_t flags);

}  // namespace qz
