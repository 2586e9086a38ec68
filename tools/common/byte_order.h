// The image's byte order, and the one place where guest memory bytes become
// words and halves: every part of the machine that reads or writes the
// guest's memory as words goes through these.
#pragma once

#include <cstdint>

namespace mipsmon {

enum class ByteOrder : uint8_t { little, big };

inline const char* name_of(ByteOrder o) { return o == ByteOrder::big ? "big-endian" : "little-endian"; }

// Where a `width`-byte unit at byte `offset` of an aligned word lies in
// the word's value, as a shift in bits (offset + width <= 4).
inline uint32_t lane_shift(uint32_t offset, uint32_t width, ByteOrder o) {
  return 8 * (o == ByteOrder::big ? 4 - width - offset : offset);
}

// The value of `width` bytes (1, 2 or 4) that memory holds at `p`.
inline uint32_t load_unit(const uint8_t* p, uint32_t width, ByteOrder o) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < width; ++i)
    v |= static_cast<uint32_t>(p[i]) << (8 * (o == ByteOrder::big ? width - 1 - i : i));
  return v;
}
inline uint32_t load_word(const uint8_t* p, ByteOrder o) { return load_unit(p, 4, o); }
inline uint16_t load_half(const uint8_t* p, ByteOrder o) { return static_cast<uint16_t>(load_unit(p, 2, o)); }

// The byte a store of `value`, `width` bytes wide, puts at its byte `i`.
inline uint8_t stored_byte(uint64_t value, uint32_t width, uint32_t i, ByteOrder o) {
  const uint32_t shift = 8 * (o == ByteOrder::big ? width - 1 - i : i);
  return static_cast<uint8_t>(value >> shift);
}

inline void store_word(uint8_t* p, uint32_t v, ByteOrder o) {
  for (uint32_t i = 0; i < 4; ++i) p[i] = stored_byte(v, 4, i, o);
}

}  // namespace mipsmon
