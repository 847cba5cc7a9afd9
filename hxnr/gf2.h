// Polynomials over GF(2) as the jumps of the F2-linear methods need them:
// z^e modulo a method's characteristic polynomial, for any 64-bit e, by
// squaring and reducing. A polynomial is an array of 64-bit words, bit i of
// word i / 64 (bit i % 64) the coefficient of z^i.
//
// Two reductions, chosen from the polynomial's shape: a sparse one that
// folds a chunk of high bits onto the few low terms at a time (the
// Mersenne Twisters' polynomials have 135 and 285 terms, the highest
// below the leading one more than a word lower), and one that clears a
// byte at a time with a table of the 256 multiples of the polynomial that
// end in each byte (the dense xorshift polynomials, whose degree is a
// multiple of 64). The table's word loop runs over 256-bit vectors where
// the processor has them, chosen at load (hxnr/processor.h).
#pragma once

#include <cstdint>

namespace hxnr::gf2 {

struct Polynomial {
  const uint64_t* coefficients;  // degree / 64 + 1 words; the leading coefficient is 1
  int degree;
};

// Words of a residue: every polynomial of degree below `degree`.
constexpr uint32_t residue_words(int degree) { return static_cast<uint32_t>((degree + 63) / 64); }

// Bytes of workspace power_of_z needs for this polynomial.
uint64_t power_workspace_bytes(const Polynomial& p);

// z^e modulo p into `residue` (residue_words(p.degree) words), working in
// `workspace` (power_workspace_bytes(p) bytes, 8-byte aligned).
void power_of_z(const Polynomial& p, uint64_t e, uint64_t* residue, void* workspace);

}  // namespace hxnr::gf2
