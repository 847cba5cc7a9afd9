// z^e modulo a characteristic polynomial over GF(2): squaring spreads the
// bits of a residue apart (a square over GF(2) has no cross terms), and a
// reduction folds the bits at and above the degree back down.
#include "hxnr/gf2.h"

#include <bit>
#include <cstring>

#include "hxnr/processor.h"

namespace hxnr::gf2 {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the table reduction addresses a polynomial's bytes in order");

constexpr int kWordBits = 64;
constexpr int kTableRows = 256;  // one row per value of the byte being cleared
constexpr int kByteBits = 8;

// How a polynomial is reduced, and the workspace that takes: the square
// (two residues and two words of slack for the shifted stores), then the
// exponents of the low terms or the table.
struct Plan {
  int degree;
  uint32_t words;       // of a residue
  uint32_t row_words;   // of a table row: the degree is a multiple of 64, plus the byte above
  bool table;
  int chunk;            // sparse: bits folded at a time, at most the gap below the leading term
  int terms;            // sparse: the terms below the leading one
  uint32_t square_words() const { return 2 * words + 2; }
};

bool coefficient(const Polynomial& p, int i) {
  return (p.coefficients[i / kWordBits] >> (i % kWordBits)) & 1;
}

Plan plan_of(const Polynomial& p) {
  Plan plan{};
  plan.degree = p.degree;
  plan.words = residue_words(p.degree);
  plan.row_words = plan.words + 1;
  int highest_low = 0;
  for (int i = 0; i < p.degree; ++i) {
    if (coefficient(p, i)) {
      ++plan.terms;
      highest_low = i;
    }
  }
  const int gap = p.degree - highest_low;
  plan.chunk = gap < kWordBits ? gap : kWordBits;
  // Folding costs two word operations per low term for every chunk of the
  // upper half; the table one row of words for every byte of it.
  const uint64_t sparse_cost = uint64_t{2} * static_cast<uint64_t>(plan.terms) *
                               static_cast<uint64_t>((p.degree + plan.chunk - 1) / plan.chunk);
  const uint64_t table_cost = uint64_t{plan.row_words} * static_cast<uint64_t>(p.degree / kByteBits);
  plan.table = p.degree % kWordBits == 0 && table_cost < sparse_cost;
  return plan;
}

inline uint64_t spread32(uint32_t half) {
  uint64_t v = half;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFu;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFu;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Fu;
  v = (v | (v << 2)) & 0x3333333333333333u;
  v = (v | (v << 1)) & 0x5555555555555555u;
  return v;
}

void square(const uint64_t* residue, uint32_t words, uint64_t* out) {
  for (uint32_t i = 0; i < words; ++i) {
    out[2 * i] = spread32(static_cast<uint32_t>(residue[i]));
    out[2 * i + 1] = spread32(static_cast<uint32_t>(residue[i] >> 32));
  }
  out[2 * words] = 0;
  out[2 * words + 1] = 0;
}

// Reads and clears `width` (1 .. 64) bits of c from bit `at` on.
inline uint64_t take_bits(uint64_t* c, int at, int width) {
  const int w = at / kWordBits, b = at % kWordBits;
  const uint64_t mask = width == kWordBits ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  uint64_t value = c[w] >> b;
  if (b != 0) value |= c[w + 1] << (kWordBits - b);
  value &= mask;
  c[w] &= ~(mask << b);
  if (b != 0) c[w + 1] &= ~(mask >> (kWordBits - b));
  return value;
}

inline void xor_bits(uint64_t* c, int at, uint64_t value) {
  const int w = at / kWordBits, b = at % kWordBits;
  c[w] ^= value << b;
  if (b != 0) c[w + 1] ^= value >> (kWordBits - b);
}

// z^degree is the sum of the low terms modulo the polynomial, so a chunk h
// of bits at z^(degree + j) folds onto h at z^(j + e) for every low term e.
// A chunk no wider than the gap below the leading term lands wholly below
// itself, so the chunks can be taken from the top down.
void reduce_sparse(const Plan& plan, const int32_t* terms, uint64_t* c) {
  const int degree = plan.degree;
  for (int high = 2 * degree - 1; high > degree;) {  // ends: high falls by a chunk
    const int low = high - plan.chunk > degree ? high - plan.chunk : degree;
    const uint64_t chunk = take_bits(c, low, high - low);
    if (chunk != 0) {
      for (int t = 0; t < plan.terms; ++t) xor_bits(c, low - degree + terms[t], chunk);
    }
    high = low;
  }
}

// Row b of the table is the multiple of the polynomial whose byte at the
// degree is b and which has nothing above it; xoring it in at the right
// byte clears that byte of the square. The rows of single bits are the
// polynomial shifted, cleared of the lower bits of its top byte by the rows
// before; every other row is the sum of two.
void build_table(const Polynomial& p, const Plan& plan, uint64_t* table) {
  const uint32_t n = plan.row_words;
  const uint32_t top = plan.words;  // the word holding the byte at the degree
  auto row = [&](int b) { return table + static_cast<uint64_t>(b) * n; };
  std::memset(row(0), 0, n * sizeof(uint64_t));
  for (int bit = 0; bit < kByteBits; ++bit) {
    uint64_t* r = row(1 << bit);
    for (uint32_t w = 0; w < n; ++w) {
      const uint64_t here = p.coefficients[w] << bit;
      const uint64_t below = (bit != 0 && w > 0) ? p.coefficients[w - 1] >> (kWordBits - bit) : 0;
      r[w] = here | below;
    }
    for (int lower = bit - 1; lower >= 0; --lower) {
      if ((r[top] >> lower) & 1) {
        const uint64_t* l = row(1 << lower);
        for (uint32_t w = 0; w < n; ++w) r[w] ^= l[w];
      }
    }
  }
  for (int b = 3; b < kTableRows; ++b) {
    if ((b & (b - 1)) == 0) continue;
    const uint64_t* a = row(b & (b - 1));
    const uint64_t* single = row(b & -b);
    uint64_t* r = row(b);
    for (uint32_t w = 0; w < n; ++w) r[w] = a[w] ^ single[w];
  }
}

[[gnu::always_inline]] inline void xor_row(unsigned char* __restrict at,
                                           const uint64_t* __restrict row, uint32_t words) {
  for (uint32_t w = 0; w < words; ++w) {
    uint64_t v;
    std::memcpy(&v, at + 8 * w, sizeof v);
    v ^= row[w];
    std::memcpy(at + 8 * w, &v, sizeof v);
  }
}

// The bytes of the upper half from the top down; a row reaches seven bytes
// past the byte it clears, into the square's slack, with zeros.
[[gnu::always_inline]] inline void reduce_table_body(const Plan& plan, const uint64_t* table,
                                                     uint64_t* c) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(c);
  const uint32_t low_bytes = plan.words * sizeof(uint64_t);
  for (uint32_t j = 2 * low_bytes; j-- > low_bytes;) {
    const unsigned b = bytes[j];
    if (b != 0) xor_row(bytes + (j - low_bytes), table + uint64_t{b} * plan.row_words, plan.row_words);
  }
}

void reduce_table_plain(const Plan& plan, const uint64_t* table, uint64_t* c) {
  reduce_table_body(plan, table, c);
}
__attribute__((target("avx2"))) void reduce_table_wide(const Plan& plan, const uint64_t* table,
                                                       uint64_t* c) {
  reduce_table_body(plan, table, c);
}

// residue times z: shifted up one bit, and the polynomial added when the
// leading bit reaches the degree.
void times_z(const Polynomial& p, const Plan& plan, uint64_t* residue, uint64_t* c) {
  uint64_t carry = 0;
  for (uint32_t w = 0; w < plan.words; ++w) {
    c[w] = (residue[w] << 1) | carry;
    carry = residue[w] >> (kWordBits - 1);
  }
  c[plan.words] = carry;
  if ((c[plan.degree / kWordBits] >> (plan.degree % kWordBits)) & 1) {
    for (uint32_t w = 0; w <= static_cast<uint32_t>(plan.degree / kWordBits); ++w)
      c[w] ^= p.coefficients[w];
  }
  std::memcpy(residue, c, plan.words * sizeof(uint64_t));
}

}  // namespace

uint64_t power_workspace_bytes(const Polynomial& p) {
  const Plan plan = plan_of(p);
  const uint64_t square_bytes = uint64_t{plan.square_words()} * sizeof(uint64_t);
  if (plan.table) return square_bytes + uint64_t{kTableRows} * plan.row_words * sizeof(uint64_t);
  const uint64_t term_bytes = static_cast<uint64_t>(plan.terms) * sizeof(int32_t);
  return square_bytes + (term_bytes + 7) / 8 * 8;
}

void power_of_z(const Polynomial& p, uint64_t e, uint64_t* residue, void* workspace) {
  const Plan plan = plan_of(p);
  uint64_t* c = static_cast<uint64_t*>(workspace);
  uint64_t* after_square = c + plan.square_words();
  const auto degree = static_cast<uint64_t>(p.degree);

  // The leading bits of e that make a power below the degree are the start.
  std::memset(residue, 0, plan.words * sizeof(uint64_t));
  int next_bit = e == 0 ? -1 : 63 - std::countl_zero(e);
  uint64_t start = 0;
  while (next_bit >= 0 && ((start << 1) | ((e >> next_bit) & 1)) < degree) {
    start = (start << 1) | ((e >> next_bit) & 1);
    --next_bit;
  }
  residue[start / kWordBits] = uint64_t{1} << (start % kWordBits);
  if (next_bit < 0) return;

  int32_t* terms = reinterpret_cast<int32_t*>(after_square);
  uint64_t* table = after_square;
  if (plan.table) {
    build_table(p, plan, table);
  } else {
    int t = 0;
    for (int i = 0; i < p.degree; ++i)
      if (coefficient(p, i)) terms[t++] = i;
  }
  const bool wide = processor_paths().avx2;
  for (; next_bit >= 0; --next_bit) {
    square(residue, plan.words, c);
    if (!plan.table) {
      reduce_sparse(plan, terms, c);
    } else if (wide) {
      reduce_table_wide(plan, table, c);
    } else {
      reduce_table_plain(plan, table, c);
    }
    std::memcpy(residue, c, plan.words * sizeof(uint64_t));
    if ((e >> next_bit) & 1) times_z(p, plan, residue, c);
  }
}

}  // namespace hxnr::gf2
