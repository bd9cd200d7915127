/*
 * Maps a ZIP method number to the matching decoder and wraps it as a read-only file. Each decoder
 * stream takes the unpacked size before the start and packed size.
 */
#include "qz/vfs/arc/zipmethods.h"

#include <utility>

#include "qz/vfs/error.h"

namespace qz {

// Explicit instantiation compiles each member of these streams here, so a decoder that lacks a
// needed call fails in this file.
template class VStreamDecoderLowLevelRO<Exploder, Exploder::kUnpackBufferSize>;
template class VStreamDecoderLowLevelRO<Deshrinker, Deshrinker::kUnpackBufferSize>;
template class VStreamDecoderLowLevelRO<Inductor, Inductor::kUnpackBufferSize>;
template class VStreamDecoderLowLevelRO<Inflater64, Inflater64::kUnpackBufferSize>;

VFile openZipLegacyMember(std::string_view name, VFile source, int64_t start, int64_t packedSize,
                          int64_t unpackedSize, uint16_t method, uint16_t flags) {
  switch (method) {
  case 1:
    return makeDecoderVFile(name, UnshrinkStream(std::move(source), flags, unpackedSize, start, packedSize));
  case 2: case 3: case 4: case 5:
    // The second argument reaches the decoder's setup as flags; here it carries the method number,
    // because one decoder serves methods 2 to 5.
    return makeDecoderVFile(name, UnreduceStream(std::move(source), method, unpackedSize, start, packedSize));
  case 6:
    return makeDecoderVFile(name, ExplodeStream(std::move(source), flags, unpackedSize, start, packedSize));
  case 9:
    return makeDecoderVFile(name, Inflate64Stream(std::move(source), method, unpackedSize, start, packedSize));
  default:
    QZ_VFS_THROW("unsupported ZIP method");
  }
}

}  // namespace qz
