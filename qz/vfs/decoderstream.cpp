#include "qz/vfs/decoderstream.h"

#include "qz/vfs/lzmadec.h"

namespace qz {

// The LZMA member stream: one decoder step delivers at most 32768 bytes.
template class VStreamDecoderLowLevelRO<Unlzmaer, Unlzmaer::kBufferSize>;

}  // namespace qz
