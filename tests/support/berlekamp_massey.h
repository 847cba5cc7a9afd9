// The shortest linear recurrence of a bit sequence over GF(2), by the
// Berlekamp-Massey algorithm on bit-packed words: the tests' own way to a
// method's characteristic polynomial, from its draws.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace luma::test {

// A polynomial over GF(2): bit i of word i / 64 is the coefficient of z^i.
using Gf2Polynomial = std::vector<uint64_t>;

inline bool coefficient(const Gf2Polynomial& p, size_t i) {
  return i / 64 < p.size() && ((p[i / 64] >> (i % 64)) & 1);
}

// The characteristic polynomial P(z) = z^L C(1/z) of the shortest
// recurrence s_n = c_1 s_(n-1) + ... + c_L s_(n-L) that the bits satisfy,
// in degree / 64 + 1 words; L is its degree.
inline Gf2Polynomial characteristic_polynomial(const std::vector<uint8_t>& bits, int* degree) {
  const size_t n_bits = bits.size();
  const size_t words = n_bits / 64 + 2;
  // reversed bit j is s_(N - 1 - j), so s_n ... s_(n - L) lie in order from N - 1 - n on.
  std::vector<uint64_t> reversed(words + 1);
  for (size_t j = 0; j < n_bits; ++j)
    if (bits[n_bits - 1 - j]) reversed[j / 64] |= uint64_t{1} << (j % 64);
  auto window = [&](size_t at) {
    const size_t w = at / 64, b = at % 64;
    return b == 0 ? reversed[w] : (reversed[w] >> b) | (reversed[w + 1] << (64 - b));
  };
  std::vector<uint64_t> c(words + 1), b(words + 1), t;
  c[0] = b[0] = 1;
  size_t length = 0, shift = 1;
  for (size_t n = 0; n < n_bits; ++n) {
    uint64_t d = 0;
    for (size_t i = 0; i <= length / 64; ++i) d ^= c[i] & window(n_bits - 1 - n + 64 * i);
    if (!(std::popcount(d) & 1)) {
      ++shift;
      continue;
    }
    const bool longer = 2 * length <= n;
    if (longer) t = c;
    const size_t sw = shift / 64, sb = shift % 64;
    for (size_t i = words; i-- > sw;) {
      uint64_t v = b[i - sw] << sb;
      if (sb != 0 && i > sw) v |= b[i - sw - 1] >> (64 - sb);
      c[i] ^= v;
    }
    if (longer) {
      length = n + 1 - length;
      b = t;
      shift = 1;
    } else {
      ++shift;
    }
  }
  Gf2Polynomial p(length / 64 + 1);
  for (size_t i = 0; i <= length; ++i)
    if (coefficient(c, length - i)) p[i / 64] |= uint64_t{1} << (i % 64);
  *degree = static_cast<int>(length);
  return p;
}

}  // namespace luma::test
