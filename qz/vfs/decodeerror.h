#pragma once
// The member decoders (deflate, LZMA) report bad data with a plain exception carrying a message;
// the stream layers pass it on unchanged.

#include <stdexcept>

namespace qz {

class DecodeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwDecodeError(const char *msg) { throw DecodeError(msg); }

}  // namespace qz
