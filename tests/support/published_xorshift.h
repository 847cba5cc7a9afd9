// The published xorshift64*, xorshift128+, xorshift1024*, xorshift4096* and
// 64-bit xorgens (4096 bits) generators, as released apart from their
// static state being members: the oracles of the tests and the peers of
// the benchmarks.
#pragma once

#include <cstdint>

namespace luma::test {

struct Xorshift64Star {
  uint64_t x;
  uint64_t next() {
    x ^= x >> 12;  // a
    x ^= x << 25;  // b
    x ^= x >> 27;  // c
    return x * 0x2545F4914F6CDD1DULL;
  }
};

// The published xorshift128+ step (shifts 23, 17, 26) changed in the one
// way XOR128 differs from it: where it stores the bare xorshift value in
// s[1] and returns s[1] + s0, XOR128 stores the sum and returns it.
struct Xorshift128PlusStoredSum {
  uint64_t s[2];
  uint64_t next() {
    uint64_t s1 = s[0];
    const uint64_t s0 = s[1];
    s[0] = s0;
    s1 ^= s1 << 23;
    s[1] = (s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26)) + s0;
    return s[1];
  }
};

// xorshift1024* and xorshift4096*: a caller fills s and sets p.
struct Xorshift1024Star {
  uint64_t s[16];
  int p;
  uint64_t next(void) {
    uint64_t s0 = s[p];
    uint64_t s1 = s[p = (p + 1) & 15];
    s1 ^= s1 << 31;  // a
    s1 ^= s1 >> 11;  // b
    s0 ^= s0 >> 30;  // c
    return (s[p] = s0 ^ s1) * 1181783497276652981LL;
  }
};

struct Xorshift4096Star {
  uint64_t s[64];
  int p;
  uint64_t next(void) {
    uint64_t s0 = s[p];
    uint64_t s1 = s[p = (p + 1) & 63];
    s1 ^= s1 << 25;  // a
    s1 ^= s1 >> 3;   // b
    s0 ^= s0 >> 49;  // c
    return (s[p] = s0 ^ s1) * 8372773778140471301LL;
  }
};

// xor4096i with word length 64 (r = 64, s = 53): a call with a nonzero seed,
// or the first call, seeds and then draws; a call with 0 draws on.
struct Xorgens4096 {
  typedef uint64_t UINT64;
  UINT64 w = 0, weyl = 0, zero = 0, x[64] = {};
  int i = -1;
  UINT64 xor4096i(UINT64 seed) {
    const int wlen = 64, r = 64, s = 53, a = 33, b = 26, c = 27, d = 29, ws = 27;
    UINT64 t, v;
    int k;
    if ((i < 0) || (seed != zero)) {
      weyl = ((((UINT64)0x61c88646) << 16) << 16) + (UINT64)0x80b583eb;
      v = (seed != zero) ? seed : ~seed;
      for (k = wlen; k > 0; k--) {
        v ^= v << 10;
        v ^= v >> 15;
        v ^= v << 4;
        v ^= v >> 13;
      }
      for (w = v, k = 0; k < r; k++) {
        v ^= v << 10;
        v ^= v >> 15;
        v ^= v << 4;
        v ^= v >> 13;
        x[k] = v + (w += weyl);
      }
      for (i = r - 1, k = 4 * r; k > 0; k--) {
        t = x[i = (i + 1) & (r - 1)];
        t ^= t << a;
        t ^= t >> b;
        v = x[(i + (r - s)) & (r - 1)];
        v ^= v << c;
        v ^= v >> d;
        x[i] = t ^ v;
      }
    }
    t = x[i = (i + 1) & (r - 1)];
    v = x[(i + (r - s)) & (r - 1)];
    t ^= t << a;
    t ^= t >> b;
    v ^= v << c;
    v ^= v >> d;
    x[i] = (v ^= t);
    w += weyl;
    return (v + (w ^ (w >> ws)));
  }
};

}  // namespace luma::test
