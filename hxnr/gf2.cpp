// z^e modulo a characteristic polynomial over GF(2): squaring spreads the
// bits of a residue apart (a square over GF(2) has no cross terms), and a
// reduction folds the bits at and above the degree back down.
#include "hxnr/gf2.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "hxnr/processor.h"

namespace hxnr::gf2 {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the table reduction addresses a polynomial's bytes in order");

constexpr int kWordBits = 64;
constexpr int kTableRows = 256;  // one row per value of the byte being cleared
constexpr int kByteBits = 8;
constexpr int kMostBlockWords = 16;  // of the sparse reduction's blocks
constexpr int kWideBlockWords = 32;  // of its wide blocks, folded by the terms far below

// How a polynomial is reduced, and the workspace that takes: the square
// (two residues and two words of slack for the shifted stores), then the
// exponents of the low terms or the table.
struct Plan {
  int degree;
  uint32_t words;      // of a residue
  uint32_t row_words;  // of a table row: a word of zeros, the multiple, and the byte above
  bool table;
  int chunk;           // sparse: bits folded at a time, at most the gap below the leading term
  int block;           // sparse: whole words folded at a time, or 0 where the gap is too small
  int terms;           // sparse: the terms below the leading one
  int far_terms;       // sparse: the first terms, far enough below to fold a wide block
  uint32_t square_words() const { return 2 * words + 2; }
};

Plan plan_of(const Polynomial& p) {
  Plan plan{};
  plan.degree = p.degree;
  plan.words = residue_words(p.degree);
  plan.row_words = plan.words + 2;
  // The terms below the leading one, counted a word at a time.
  int highest_low = 0;
  for (int w = 0; w <= p.degree / kWordBits; ++w) {
    uint64_t word = p.coefficients[w];
    if (w == p.degree / kWordBits) word &= (uint64_t{1} << (p.degree % kWordBits)) - 1;
    if (word == 0) continue;
    plan.terms += std::popcount(word);
    highest_low = w * kWordBits + 63 - std::countl_zero(word);
  }
  const int gap = p.degree - highest_low;
  plan.chunk = gap < kWordBits ? gap : kWordBits;
  const int gap_words = (gap + kWordBits - 1) / kWordBits;
  plan.block = gap_words - 1 < kMostBlockWords ? gap_words - 1 : kMostBlockWords;
  // Folding costs about two operations per low term for every word of the
  // upper half in blocks, four for every chunk of bits; the table nine for
  // every word below each word of it.
  const uint64_t sparse_cost =
      plan.block > 0
          ? uint64_t{2} * static_cast<uint64_t>(plan.terms) * plan.words * (plan.block + 1) /
                static_cast<uint64_t>(plan.block)
          : uint64_t{4} * static_cast<uint64_t>(plan.terms) *
                static_cast<uint64_t>((p.degree + plan.chunk - 1) / plan.chunk);
  const uint64_t table_cost = uint64_t{9} * plan.words * plan.words;
  plan.table = p.degree % kWordBits == 0 && table_cost < sparse_cost;
  // A term folds a wide block wholly below itself when it lies more than
  // the block's bits and a word below the degree.
  for (int w = 0; w <= p.degree / kWordBits; ++w) {
    for (uint64_t word = p.coefficients[w]; word != 0; word &= word - 1) {
      const int i = w * kWordBits + std::countr_zero(word);
      if (i < p.degree - kWordBits * (kWideBlockWords + 1)) ++plan.far_terms;
    }
  }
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
  // (x >> 1) >> (63 - b) is x >> (64 - b), and 0 where b is 0.
  const uint64_t value = ((c[w] >> b) | ((c[w + 1] << 1) << (kWordBits - 1 - b))) & mask;
  c[w] &= ~(mask << b);
  c[w + 1] &= ~((mask >> 1) >> (kWordBits - 1 - b));
  return value;
}

inline void xor_bits(uint64_t* c, int at, uint64_t value) {
  const int w = at / kWordBits, b = at % kWordBits;
  c[w] ^= value << b;
  c[w + 1] ^= (value >> 1) >> (kWordBits - 1 - b);
}

// Where a low term e sends the words of a block: `word` words from the
// block's first (negative: below it), shifted up by `shift` bits, for
// e - degree = 64 word + shift.
struct Fold {
  int32_t word;
  int32_t shift;
};

// The n words h (bits at z^(64 lo) and up) folded as by one term.
[[gnu::always_inline]] inline void fold_block(uint64_t* __restrict out, const uint64_t* __restrict h,
                                              int n, int shift) {
  if (shift == 0) {
    for (int i = 0; i < n; ++i) out[i] ^= h[i];
    return;
  }
  out[0] ^= h[0] << shift;
  for (int i = 1; i < n; ++i) out[i] ^= (h[i] << shift) | (h[i - 1] >> (kWordBits - shift));
  out[n] ^= h[n - 1] >> (kWordBits - shift);
}

// z^degree is the sum of the low terms modulo the polynomial, so bits at
// z^(degree + j) fold onto the same bits at z^(j + e) for every low term e.
// Bits no wider than the gap below the leading term land wholly below
// themselves, so they can be taken from the top down: whole words in
// blocks where the gap is wide (each term then adds a block's words at one
// shift, no word twice), else chunks of bits. The terms far below the
// degree (most of them) take a wide block at once: the near ones fold its
// words a small block at a time first, so that the wide block is final
// before the far ones read it.
[[gnu::always_inline]] inline void reduce_sparse_body(const Plan& plan, const int32_t* terms,
                                                      const Fold* folds, uint64_t* c) {
  const int degree = plan.degree;
  int high = 2 * degree - 1;
  if (plan.block > 0) {
    const int full = (degree + kWordBits - 1) / kWordBits;  // the lowest word wholly above
    for (int hi = (2 * degree - 2) / kWordBits + 1; hi > full;) {  // ends: hi falls by a wide block
      const int lo = hi - kWideBlockWords > full ? hi - kWideBlockWords : full;
      uint64_t wide[kWideBlockWords];
      uint64_t any = 0;
      for (int top = hi; top > lo;) {  // ends: top falls by a block
        const int bottom = top - plan.block > lo ? top - plan.block : lo;
        const int n = top - bottom;
        uint64_t* h = wide + (bottom - lo);
        uint64_t some = 0;
        for (int i = 0; i < n; ++i) {
          h[i] = c[bottom + i];
          c[bottom + i] = 0;
          some |= h[i];
        }
        if (some != 0) {
          for (int t = plan.far_terms; t < plan.terms; ++t)
            fold_block(c + bottom + folds[t].word, h, n, folds[t].shift);
        }
        any |= some;
        top = bottom;
      }
      if (any != 0) {
        for (int t = 0; t < plan.far_terms; ++t)
          fold_block(c + lo + folds[t].word, wide, hi - lo, folds[t].shift);
      }
      hi = lo;
    }
    high = full * kWordBits;
  }
  for (; high > degree;) {  // ends: high falls by a chunk
    const int low = high - plan.chunk > degree ? high - plan.chunk : degree;
    const uint64_t chunk = take_bits(c, low, high - low);
    if (chunk != 0) {
      const int base = low - degree;
      for (int t = 0; t < plan.terms; ++t) xor_bits(c, base + terms[t], chunk);
    }
    high = low;
  }
}

void reduce_sparse_plain(const Plan& plan, const int32_t* terms, const Fold* folds, uint64_t* c) {
  reduce_sparse_body(plan, terms, folds, c);
}
__attribute__((target("avx2"))) void reduce_sparse_wide(const Plan& plan, const int32_t* terms,
                                                        const Fold* folds, uint64_t* c) {
  reduce_sparse_body(plan, terms, folds, c);
}

// For a degree that is a multiple of 64. Row b of the table is the
// multiple of the polynomial whose byte at the degree is b and which has
// nothing above it, after a word of zeros; `tops` holds each row's eight
// bytes up to that one. The rows of single bits are the polynomial
// shifted, cleared of the lower bits of its top byte by the rows before;
// every other row is the sum of two.
struct Table {
  uint64_t* rows;
  uint64_t* tops;
};

void build_table(const Polynomial& p, const Plan& plan, Table table) {
  const uint32_t n = plan.row_words;
  const uint32_t top = plan.words + 1;  // the word of a row holding the byte at the degree
  auto row = [&](int b) { return table.rows + static_cast<uint64_t>(b) * n; };
  std::memset(row(0), 0, n * sizeof(uint64_t));
  for (int bit = 0; bit < kByteBits; ++bit) {
    uint64_t* r = row(1 << bit);
    r[0] = 0;
    for (uint32_t w = 0; w + 1 < n; ++w) {
      const uint64_t here = p.coefficients[w] << bit;
      const uint64_t below = (bit != 0 && w > 0) ? p.coefficients[w - 1] >> (kWordBits - bit) : 0;
      r[w + 1] = here | below;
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
  for (int b = 0; b < kTableRows; ++b) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(row(b));
    std::memcpy(&table.tops[b], bytes + 8 * top - 7, sizeof(uint64_t));
  }
}

inline uint64_t load64(const unsigned char* at) {
  uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The eight rows' bytes for `words` words from their offsets, added to out.
[[gnu::always_inline]] inline void add_rows(uint64_t* __restrict out, size_t words,
                                            const unsigned char* __restrict r0,
                                            const unsigned char* __restrict r1,
                                            const unsigned char* __restrict r2,
                                            const unsigned char* __restrict r3,
                                            const unsigned char* __restrict r4,
                                            const unsigned char* __restrict r5,
                                            const unsigned char* __restrict r6,
                                            const unsigned char* __restrict r7) {
  for (size_t m = 0; m < words; ++m) {
    const size_t at = 8 * m;
    out[m] ^= load64(r0 + at) ^ load64(r1 + at) ^ load64(r2 + at) ^ load64(r3 + at) ^
              load64(r4 + at) ^ load64(r5 + at) ^ load64(r6 + at) ^ load64(r7 + at);
  }
}

// Each word of the upper half, from the top down, is cleared by eight rows,
// one for each of its bytes. Which rows depends only on the word and the
// rows' top bytes, so it is found in a register first; then all eight are
// added to the words below in one pass, their bytes read at their offsets,
// so that no word is stored before it is read again.
[[gnu::always_inline]] inline void reduce_table_body(const Plan& plan, Table table, uint64_t* c) {
  const uint32_t words = plan.words;
  for (uint32_t w = 2 * words; w-- > words;) {
    uint64_t x = c[w];
    if (x == 0) continue;
    const unsigned char* r[kByteBits];
    for (int s = kByteBits - 1; s >= 0; --s) {
      const unsigned q = (x >> (8 * s)) & 0xFF;
      x ^= table.tops[q] >> (8 * (kByteBits - 1 - s));
      r[s] = reinterpret_cast<const unsigned char*>(table.rows + uint64_t{q} * plan.row_words) +
             sizeof(uint64_t) - s;
    }
    c[w] = 0;
    add_rows(c + (w - words), words, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
  }
}

void reduce_table_plain(const Plan& plan, Table table, uint64_t* c) {
  reduce_table_body(plan, table, c);
}
__attribute__((target("avx2"))) void reduce_table_wide(const Plan& plan, Table table,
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
  if (plan.table)
    return square_bytes + uint64_t{kTableRows} * (plan.row_words + 1) * sizeof(uint64_t);
  const uint64_t term_bytes = static_cast<uint64_t>(plan.terms) * (sizeof(int32_t) + sizeof(Fold));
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

  Fold* folds = reinterpret_cast<Fold*>(after_square);
  int32_t* terms = reinterpret_cast<int32_t*>(folds + plan.terms);
  const Table table{after_square, after_square + uint64_t{kTableRows} * plan.row_words};
  if (plan.table) {
    build_table(p, plan, table);
  } else {
    int t = 0;
    for (int w = 0; w <= p.degree / kWordBits; ++w) {
      for (uint64_t word = p.coefficients[w]; word != 0; word &= word - 1) {
        const int i = w * kWordBits + std::countr_zero(word);
        if (i == p.degree) break;
        // i - degree = 64 d + shift with 0 <= shift < 64: d rounds down.
        const int below = i - p.degree;
        const int d = -((-below + kWordBits - 1) / kWordBits);
        folds[t] = {d, below - d * kWordBits};
        terms[t++] = i;
      }
    }
  }
  const bool wide = processor_paths().avx2;
  for (; next_bit >= 0; --next_bit) {
    square(residue, plan.words, c);
    if (!plan.table) {
      if (wide) {
        reduce_sparse_wide(plan, terms, folds, c);
      } else {
        reduce_sparse_plain(plan, terms, folds, c);
      }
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
