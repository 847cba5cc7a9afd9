// z^e modulo polynomials of every shape the reductions of hxnr/gf2.cpp tell
// apart, against a plain square-and-multiply that reduces one bit at a
// time: dense ones of a degree that is a multiple of 64 (the byte table),
// sparse ones with a wide gap below the leading term (blocks of words, near
// and far terms, a partial top word) and with a narrow one (chunks of
// bits), on both code paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hxnr/gf2.h"
#include "hxnr/processor.h"
#include "module/module.h"
#include "tests/support/host_fixture.h"

namespace {

using Words = std::vector<uint64_t>;

bool bit(const Words& p, int i) { return (p[i / 64] >> (i % 64)) & 1; }
void flip(Words& p, int i) { p[i / 64] ^= uint64_t{1} << (i % 64); }

// dst += src times z^shift.
void add_shifted(Words& dst, const Words& src, int shift) {
  const int w = shift / 64, b = shift % 64;
  for (size_t i = 0; i < src.size(); ++i) {
    if (i + w < dst.size()) dst[i + w] ^= src[i] << b;
    if (b != 0 && i + w + 1 < dst.size()) dst[i + w + 1] ^= src[i] >> (64 - b);
  }
}

// a * b modulo p: b shifted in for every bit of a, then p shifted out for
// every bit at or above the degree, from the top.
Words times_modulo(const Words& a, const Words& b, const Words& p, int degree) {
  Words product(2 * a.size() + 2);
  for (int i = 0; i < degree; ++i)
    if (bit(a, i)) add_shifted(product, b, i);
  for (int i = 2 * degree - 2; i >= degree; --i)
    if (bit(product, i)) add_shifted(product, p, i - degree);
  product.resize(a.size());
  return product;
}

Words power_plainly(uint64_t e, const Words& p, int degree) {
  Words result(hxnr::gf2::residue_words(degree)), z(result.size());
  result[0] = 1;
  z[0] = 2;
  for (int b = 63; b >= 0; --b) {
    result = times_modulo(result, result, p, degree);
    if ((e >> b) & 1) result = times_modulo(result, z, p, degree);
  }
  return result;
}

Words power_ours(uint64_t e, const Words& p, int degree) {
  const hxnr::gf2::Polynomial poly{p.data(), degree};
  Words workspace((hxnr::gf2::power_workspace_bytes(poly) + 7) / 8);
  Words result(hxnr::gf2::residue_words(degree));
  hxnr::gf2::power_of_z(poly, e, result.data(), workspace.data());
  return result;
}

struct Shape {
  const char* what;
  int degree;
  std::vector<int> low_terms;  // empty: every coefficient below the degree at random
};

Words polynomial(const Shape& shape, std::mt19937_64& random) {
  Words p(static_cast<size_t>(shape.degree / 64 + 1));
  flip(p, shape.degree);
  flip(p, 0);
  if (shape.low_terms.empty()) {
    for (int i = 1; i < shape.degree; ++i)
      if (random() & 1) flip(p, i);
  }
  for (int t : shape.low_terms)
    if (t != 0) flip(p, t);
  return p;
}

class Gf2 : public luma::test::HostFixture {};

TEST_F(Gf2, PowersOfZAgreeWithPlainArithmetic) {
  const Shape shapes[] = {
      {"dense, degree 64", 64, {}},
      {"dense, degree 128", 128, {}},
      {"dense, degree 320", 320, {}},
      {"sparse, wide gap, partial top word", 150, {0, 3, 17}},
      {"sparse, near and far terms", 2500, {0, 1, 5, 100, 1000, 2300}},
      {"sparse, narrow gap", 70, {0, 2, 60}},
  };
  const uint64_t exponents[] = {0, 1, 63, 64, 149, 150, 151, 1000003, uint64_t{1} << 40,
                                0x9E3779B97F4A7C15u, ~uint64_t{0}};
  std::mt19937_64 random(7);
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "scalar path" : "vector path where the processor has one");
    host.hide_vector_features(hidden);
    lumashuf::start_module(host.env());
    ASSERT_TRUE(!hidden || !hxnr::processor_paths().avx2);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.what);
      const Words p = polynomial(shape, random);
      for (const uint64_t e : exponents) {
        EXPECT_EQ(power_ours(e, p, shape.degree), power_plainly(e, p, shape.degree))
            << "z^" << e;
      }
    }
  }
  host.hide_vector_features(false);
  lumashuf::start_module(host.env());
}

}  // namespace
