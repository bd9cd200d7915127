#pragma once
// Typed reading: little-endian integers, records read field by field, and the variable-length
// count. Each works on a `VFile` and on any other byte source (see ByteSource).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>

#include "qz/vfs/error.h"
#include "qz/vfs/vfile.h"

namespace qz {

// A byte source other than a VFile: `src.rawRead(bytes)` fills the front of `bytes` and reports
// how much it delivered, either as a count (-1 for failure) or as the filled part of the span.
template <typename S>
concept ByteSource = !std::same_as<std::remove_cvref_t<S>, VFile> && requires(S &s, std::span<uint8_t> b) {
  s.rawRead(b);
};

template <ByteSource S, RawElement T> std::span<T> rawRead(S &src, std::span<T> buf) {
  auto bytes = std::as_writable_bytes(buf);
  std::span<uint8_t> raw(reinterpret_cast<uint8_t *>(bytes.data()), bytes.size());
  size_t got;
  using Res = decltype(src.rawRead(raw));
  if constexpr (std::is_integral_v<Res>) {
    Res n = src.rawRead(raw);
    if constexpr (std::is_signed_v<Res>) {
      if (n < 0) QZ_VFS_THROW("read error");
    }
    got = static_cast<size_t>(n);
  } else {
    got = std::span<uint8_t>(src.rawRead(raw)).size();
  }
  if (got > raw.size()) QZ_VFS_THROW("read error");  // a source that claims more than it was given
  return buf.first(got / sizeof(T));
}

template <ByteSource S, RawElement T> std::span<T> rawReadExact(S &src, std::span<T> buf) {
  if (buf.empty()) return buf;
  auto bytes = std::as_writable_bytes(buf);
  std::span<uint8_t> raw(reinterpret_cast<uint8_t *>(bytes.data()), bytes.size());
  size_t done = 0;
  while (done < raw.size()) {
    size_t got = rawRead(src, raw.subspan(done)).size();
    if (got == 0) QZ_VFS_THROW("read error");
    done += got;
  }
  return buf;
}

template <ByteSource S, RawBuffer R> auto rawRead(S &src, R &&r) { return rawRead(src, asRawSpan(r)); }
template <ByteSource S, RawBuffer R> auto rawReadExact(S &src, R &&r) { return rawReadExact(src, asRawSpan(r)); }

// An integer of T's width, little-endian. The end of the data is "read error".
template <typename T, typename S>
  requires std::integral<T> && (!std::same_as<T, bool>)
T readValueLE(S &&src) {
  std::array<uint8_t, sizeof(T)> b;
  rawReadExact(src, std::span<uint8_t>(b));
  std::make_unsigned_t<T> v = 0;
  for (size_t i = sizeof(T); i-- > 0;) v = static_cast<std::make_unsigned_t<T>>((v << 8) | b[i]);
  return static_cast<T>(v);
}

// Records read field by field: a record type lists its fields, in order, with
//   auto fields() { return std::tie(a, b, c); }
// Integer fields are read little-endian at their width, fixed arrays element by element, nested
// records recursively. The in-memory layout plays no part. A failure part way leaves the fields
// read so far filled.
template <typename R> concept FieldRecord = requires(R &r) { r.fields(); };

template <typename S, typename F> void readRecordField(S &src, F &field) {
  if constexpr (std::is_enum_v<F>) {
    field = static_cast<F>(readValueLE<std::underlying_type_t<F>>(src));
  } else if constexpr (std::integral<F>) {
    field = readValueLE<F>(src);
  } else if constexpr (std::is_array_v<F>) {
    for (auto &e : field) readRecordField(src, e);
  } else if constexpr (requires { std::tuple_size<F>::value; field[0]; }) {
    for (auto &e : field) readRecordField(src, e);
  } else {
    static_assert(FieldRecord<F>, "record fields must be integers, enums, fixed arrays or records");
    std::apply([&](auto &...f) { (readRecordField(src, f), ...); }, field.fields());
  }
}

template <typename S, FieldRecord R> void readRecordFields(S &&src, R &rec) {
  std::apply([&](auto &...f) { (readRecordField(src, f), ...); }, rec.fields());
}

// The variable-length count: one byte below 0xFD is the value; 0xFD, 0xFE and 0xFF are followed
// by a 16-, 32- or 64-bit value that must be at least 0xFD ("invalid varnum") and must fit T
// ("varnum overflow", ConvOverflowException).
template <typename T = uint16_t, typename S>
  requires std::unsigned_integral<T>
T readVarNum(S &&src) {
  uint8_t first = readValueLE<uint8_t>(src);
  if (first < 0xFD) return first;
  uint64_t v;
  if (first == 0xFD) v = readValueLE<uint16_t>(src);
  else if (first == 0xFE) v = readValueLE<uint32_t>(src);
  else v = readValueLE<uint64_t>(src);
  if (v < 0xFD) QZ_VFS_THROW("invalid varnum");
  if (v > std::numeric_limits<T>::max()) throw ConvOverflowException("varnum overflow");
  return static_cast<T>(v);
}

}  // namespace qz
