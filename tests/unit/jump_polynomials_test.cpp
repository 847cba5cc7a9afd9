// The characteristic polynomials of hxnr/jump_polynomials.h, which
// scripts/jump_polynomials.py computes from its own transcription of each
// recurrence, recomputed here from the library's draws: one bit of every
// word the recurrence writes, read from the state after each draw, fed to
// Berlekamp-Massey. The two must agree word for word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/jump_polynomials.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/berlekamp_massey.h"
#include "tests/support/host_fixture.h"
#include "tests/support/opened_stream.h"

namespace {

namespace jp = hxnr::jump_polynomials;

// Where a method's newest written word is found in its state after a draw.
enum class Newest {
  kOutput,   // the draw's own value: a fixed linear function (tempering) of it
  kWord0,    // the single state word
  kIndexed,  // word [index] of the array, the index in the low half of a later word
};

struct Case {
  const char* method;
  Newest newest;
  uint32_t array_words;  // kIndexed: the array's length
  uint32_t index_word;   // kIndexed: the 64-bit word holding the index
  const uint64_t* expected;
  int degree;
  int bit;  // which bit of the word is fed in
};

const Case kCases[] = {
    {"MT32", Newest::kOutput, 0, 0, jp::kMt19937, jp::kMt19937Degree, 0},
    {"MT64", Newest::kOutput, 0, 0, jp::kMt19937_64, jp::kMt19937_64Degree, 13},
    {"XOR64", Newest::kWord0, 0, 0, jp::kXorshift64, jp::kXorshift64Degree, 5},
    {"XOR1024", Newest::kIndexed, 16, 16, jp::kXorshift1024, jp::kXorshift1024Degree, 0},
    {"XOR4096", Newest::kIndexed, 64, 64, jp::kXorshift4096, jp::kXorshift4096Degree, 63},
    // The Weyl sum lies between the array and the index.
    {"XORGENS", Newest::kIndexed, 64, 65, jp::kXorgens4096, jp::kXorgens4096Degree, 31},
};

class JumpPolynomials : public luma::test::HostFixture,
                        public ::testing::WithParamInterface<Case> {};

TEST_P(JumpPolynomials, AreTheShortestRecurrencesOfTheDraws) {
  const Case& c = GetParam();
  hxnrStream* s = luma::test::open_test_stream(c.method, 20240229);
  const hxnrDescriptor& d = *s->descriptor;
  const bool wide = (d.flags & hxnr::kFlagNative64) != 0;
  const auto* state = static_cast<const unsigned char*>(s->state);
  std::vector<uint8_t> bits;
  const size_t count = 2 * static_cast<size_t>(c.degree) + 200;
  for (size_t i = 0; i < count; ++i) {
    uint64_t word = wide ? d.next64(s->state) : d.next32(s->state);
    if (c.newest == Newest::kWord0) {
      std::memcpy(&word, state, sizeof word);
    } else if (c.newest == Newest::kIndexed) {
      uint32_t index;
      std::memcpy(&index, state + 8 * c.index_word, sizeof index);
      std::memcpy(&word, state + 8 * (index % c.array_words), sizeof word);
    }
    bits.push_back(static_cast<uint8_t>((word >> c.bit) & 1));
  }
  int degree = 0;
  const luma::test::Gf2Polynomial p = luma::test::characteristic_polynomial(bits, &degree);
  ASSERT_EQ(degree, c.degree);
  ASSERT_EQ(p.size(), static_cast<size_t>(c.degree / 64 + 1));
  for (size_t w = 0; w < p.size(); ++w) EXPECT_EQ(p[w], c.expected[w]) << "word " << w;
}

INSTANTIATE_TEST_SUITE_P(Methods, JumpPolynomials, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.method); });

}  // namespace
