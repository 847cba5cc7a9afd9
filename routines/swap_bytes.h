// Exchanges of two byte ranges of one length that need no memory: what the
// routines exchange fixed-length texts with, and what every other layer
// that moves fixed-width values with their shuffle uses too.
#pragma once

#include <cstdint>
#include <cstring>

namespace lumashuf {

inline constexpr int64_t kLocalTextBytes = 200;  // texts up to this length need no allocation

// Exchanges two texts of up to 32 bytes through registers, in pieces of 16,
// 8, 4 and 1 bytes that do not overlap: texts of one length are then always
// loaded in the pieces they were last stored in, which the processor can
// forward from its store buffer when the same values move again soon.
template <int kWidth>
inline void swap_piece(char* a, char* b) {
  unsigned char held_a[kWidth], held_b[kWidth];
  std::memcpy(held_a, a, kWidth);
  std::memcpy(held_b, b, kWidth);
  std::memcpy(a, held_b, kWidth);
  std::memcpy(b, held_a, kWidth);
}

inline void swap_short_text(char* a, char* b, int64_t length) {
  int64_t i = 0;
  for (; i + 16 <= length; i += 16) swap_piece<16>(a + i, b + i);
  if (i + 8 <= length) {
    swap_piece<8>(a + i, b + i);
    i += 8;
  }
  if (i + 4 <= length) {
    swap_piece<4>(a + i, b + i);
    i += 4;
  }
  for (; i < length; ++i) swap_piece<1>(a + i, b + i);
}

// Exchanges two texts of one length up to kLocalTextBytes, which cannot fail.
inline void swap_local_text(char* a, char* b, int64_t length) {
  if (length <= 32) {
    swap_short_text(a, b, length);
    return;
  }
  char local[kLocalTextBytes];
  std::memcpy(local, b, length);
  std::memcpy(b, a, length);
  std::memcpy(a, local, length);
}

// Copies n bytes as memmove does, the few bytes a short text has without a
// call: every byte is loaded before any is stored, so the ranges may
// overlap.
inline void move_bytes(char* to, const char* from, int64_t n) {
  if (n > 32) {
    std::memmove(to, from, static_cast<size_t>(n));
  } else if (n >= 16) {
    unsigned char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

// Exchanges two ranges of any one length a local piece at a time, for
// callers that have no scratch memory to go through.
inline void swap_bytes(char* a, char* b, int64_t length) {
  for (; length > kLocalTextBytes; length -= kLocalTextBytes, a += kLocalTextBytes,
                                    b += kLocalTextBytes)
    swap_local_text(a, b, kLocalTextBytes);
  swap_local_text(a, b, length);
}

}  // namespace lumashuf
