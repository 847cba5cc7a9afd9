// FRY4X64, FRY2X64 and FRY2X32: the block functions against Random123's
// published known answers and its own block functions, and the generators
// through their descriptors against Random123 driven over the same key and
// counters: the state seeding leaves, carries, loads, positions, keys and
// counters. Their sequences from seeding on are the contract suite's known
// sequences.
#include <gtest/gtest.h>

#include <Random123/threefry.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/engines/threefry.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "interface/status.h"
#include "tests/support/code_paths.h"
#include "tests/support/data_file.h"
#include "tests/support/host_fixture.h"
#include "tests/support/installed_method.h"

namespace {

using hxnr::threefry::Words;

// The three methods, each with Random123's block function of 20 rounds as
// its oracle, ours and its name.
template <class Cbrng, const char* Name>
struct Method {
  using Word = typename Cbrng::ctr_type::value_type;
  static constexpr size_t kWords = Cbrng::ctr_type::static_size;
  using Block = Words<Word, kWords>;
  static constexpr const char* kName = Name;
  static void init(hxnrDescriptor* d) { luma::test::install(Name, d); }
  static Block oracle(const Block& counter, const Block& key) {
    typename Cbrng::ctr_type c;
    typename Cbrng::key_type k;
    for (size_t i = 0; i < kWords; ++i) {
      c[i] = counter[i];
      k[i] = key[i];
    }
    const auto out = Cbrng()(c, k);
    Block words;
    for (size_t i = 0; i < kWords; ++i) words[i] = out[i];
    return words;
  }
  static Block ours(const Block& counter, const Block& key) {
    if constexpr (kWords == 4) {
      return hxnr::threefry::block4x64(counter, key);
    } else {
      return hxnr::threefry::block2x<Word>(counter, key);
    }
  }
  static Word fmix(Word v) { return hxnr::threefry::fmix_word(v); }
};
constexpr char kFry4x64[] = "FRY4X64";
constexpr char kFry2x64[] = "FRY2X64";
constexpr char kFry2x32[] = "FRY2X32";
using Fry4x64 = Method<r123::Threefry4x64_R<20>, kFry4x64>;
using Fry2x64 = Method<r123::Threefry2x64_R<20>, kFry2x64>;
using Fry2x32 = Method<r123::Threefry2x32_R<20>, kFry2x32>;

// --- Block functions

std::vector<uint64_t> hex_words(const std::vector<std::string>& fields, size_t first, size_t n) {
  std::vector<uint64_t> words;
  for (size_t i = first; i < first + n && i < fields.size(); ++i)
    words.push_back(std::stoull(fields[i], nullptr, 16));
  return words;
}

template <class M>
void expect_known_answer(const luma::test::DataLine& line) {
  constexpr size_t n = M::kWords;
  ASSERT_EQ(line.fields.size(), 2 + 3 * n) << line.where();
  const std::vector<uint64_t> w = hex_words(line.fields, 2, 3 * n);
  Words<typename M::Word, n> counter, key, expected;
  for (size_t i = 0; i < n; ++i) {
    counter[i] = static_cast<typename M::Word>(w[i]);
    key[i] = static_cast<typename M::Word>(w[n + i]);
    expected[i] = static_cast<typename M::Word>(w[2 * n + i]);
  }
  EXPECT_EQ(M::ours(counter, key), expected) << line.where();
}

TEST(ThreefryBlocks, ReproduceThePublishedKnownAnswers) {
  int cases[3] = {0, 0, 0};
  for (const auto& line : luma::test::read_data_file(LUMASHUF_TEST_DATA "/threefry_kat.txt")) {
    ASSERT_GE(line.fields.size(), 2u);
    ASSERT_EQ(line.fields[1], "20") << line.where();
    const std::string& name = line.fields[0];
    if (name == "threefry4x64") {
      expect_known_answer<Fry4x64>(line);
      ++cases[0];
    } else if (name == "threefry2x64") {
      expect_known_answer<Fry2x64>(line);
      ++cases[1];
    } else if (name == "threefry2x32") {
      expect_known_answer<Fry2x32>(line);
      ++cases[2];
    } else {
      ADD_FAILURE() << line.where() << ": " << name;
    }
  }
  EXPECT_EQ(cases[0], 2);
  EXPECT_EQ(cases[1], 3);
  EXPECT_EQ(cases[2], 3);
}

// --- The generators, one typed suite over the three methods

template <class M>
class Threefry : public luma::test::HostFixture {
 protected:
  using Word = typename M::Word;
  static constexpr size_t N = M::kWords;
  using State = hxnr::threefry::State<Word, N>;
  using Block = Words<Word, N>;
  static constexpr bool kWide = sizeof(Word) == 8;

  void SetUp() override {
    M::init(&d);
    host.clear_messages();
  }

  Word draw(State& s) const {
    if constexpr (kWide) {
      return d.next64(&s);
    } else {
      return d.next32(&s);
    }
  }
  int32_t seed(State& s, Word v) const { return kWide ? d.seed64(&s, v) : d.seed32(&s, v); }
  int32_t key(State& s, Word v) const { return kWide ? d.key64(&s, v) : d.key32(&s, v); }
  int32_t substream(State& s, Word v) const {
    return kWide ? d.substream64(&s, v) : d.substream32(&s, v);
  }
  void set_position(State& s, Word p) const {
    if constexpr (kWide) {
      d.set_position64(&s, p);
    } else {
      d.set_position32(&s, p);
    }
  }

  // The key a seed word gives: k0 is the word, k(i) the finalizer of word + i.
  static Block derived_key(Word s) {
    Block k{s};
    for (size_t i = 1; i < N; ++i) k[i] = M::fmix(static_cast<Word>(s + i));
    return k;
  }
  static void step(Block& counter) {
    for (Word& c : counter)
      if (++c != 0) break;
  }
  // Random123 driven as a sequential generator from a counter and a word.
  static std::vector<Word> oracle_words(Block counter, const Block& key, size_t first, size_t n) {
    std::vector<Word> out;
    for (size_t word = first; out.size() < n; word = 0, step(counter)) {
      const Block block = M::oracle(counter, key);
      for (; word < N && out.size() < n; ++word) out.push_back(block[word]);
    }
    return out;
  }
  std::vector<Word> drawn(State& s, size_t n) const {
    std::vector<Word> out;
    for (size_t i = 0; i < n; ++i) out.push_back(draw(s));
    return out;
  }

  hxnrDescriptor d{};
};

using Methods = ::testing::Types<Fry4x64, Fry2x64, Fry2x32>;
class MethodNames {
 public:
  template <class M>
  static std::string GetName(int) {
    return M::kName;
  }
};
TYPED_TEST_SUITE(Threefry, Methods, MethodNames);

TYPED_TEST(Threefry, BlockFunctionAgreesWithRandom123) {
  using B = typename TestFixture::Block;
  using W = typename TestFixture::Word;
  uint64_t x = 0x243F6A8885A308D3;
  auto next = [&] { return static_cast<W>(x = hxnr::fmix64(x + 0x9E3779B97F4A7C15)); };
  for (int i = 0; i < 1000; ++i) {
    B c, k;
    for (auto& w : c) w = next();
    for (auto& w : k) w = next();
    ASSERT_EQ(TypeParam::ours(c, k), TypeParam::oracle(c, k)) << i;
  }
  B ones;
  ones.fill(static_cast<W>(~W{0}));
  EXPECT_EQ(TypeParam::ours(ones, ones), TypeParam::oracle(ones, ones));
}

TYPED_TEST(Threefry, FirstBlocksAfterSeedingAreTheBlocksForCounters1And2) {
  using W = typename TestFixture::Word;
  using B = typename TestFixture::Block;
  constexpr size_t kN = TestFixture::N;
  for (W s : {W{1}, W{12345}, static_cast<W>(~W{0})}) {
    typename TestFixture::State state;
    std::memset(&state, 0xA5, sizeof state);  // seeding must set every word
    EXPECT_EQ(this->seed(state, s), 2);
    const B key = TestFixture::derived_key(s);
    EXPECT_EQ(state.key, key);
    EXPECT_EQ(state.counter, B{1});
    EXPECT_EQ(state.block, B{});
    EXPECT_EQ(state.index, 0u);
    EXPECT_EQ(this->drawn(state, 2 * kN), TestFixture::oracle_words(B{1}, key, 0, 2 * kN));
    EXPECT_EQ(state.counter, B{3});
  }
}

TYPED_TEST(Threefry, CounterCarriesOutOfC0AndWrapsAtTheTop) {
  using W = typename TestFixture::Word;
  using B = typename TestFixture::Block;
  constexpr size_t kN = TestFixture::N;
  constexpr W kOnes = static_cast<W>(~W{0});
  B low_ones{kOnes};
  B all_ones;
  all_ones.fill(kOnes);
  B carried{0, 1};
  for (const auto& [from, to] : {std::pair{low_ones, carried}, std::pair{all_ones, B{}}}) {
    typename TestFixture::State s;
    this->seed(s, 77);
    EXPECT_EQ(this->d.load_state(&s, from.data(), static_cast<int32_t>(sizeof from), 0), 2);
    const B key = s.key;
    EXPECT_EQ(this->drawn(s, kN), TestFixture::oracle_words(from, key, 0, kN));
    EXPECT_EQ(s.counter, to);
    EXPECT_EQ(this->drawn(s, kN), TestFixture::oracle_words(to, key, 0, kN));
  }
}

TYPED_TEST(Threefry, LoadFillsTheCounterAloneAndTheBlockInUseIsFinished) {
  using W = typename TestFixture::Word;
  using B = typename TestFixture::Block;
  constexpr size_t kN = TestFixture::N;
  typename TestFixture::State s;
  this->seed(s, 5);
  this->draw(s);  // a block in use: index 1
  const auto before = s;
  std::vector<uint8_t> bytes(sizeof(B) + 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(17 * i + 3);
  auto rest_kept = [&] {
    return s.key == before.key && s.block == before.block && s.index == before.index;
  };

  EXPECT_EQ(this->d.load_state(&s, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 2);
  EXPECT_EQ(std::memcmp(s.counter.data(), bytes.data(), sizeof(B)), 0);
  EXPECT_TRUE(rest_kept());

  // 8 bytes: the first 64-bit word kept, the rest filled by fmix64.
  s = before;
  const int32_t result = sizeof(B) > 8 ? 4 : 2;
  EXPECT_EQ(this->d.load_state(&s, bytes.data(), 8, 0), result);
  uint64_t words[kN * sizeof(W) / 8];
  std::memcpy(words, s.counter.data(), sizeof words);
  EXPECT_EQ(std::memcmp(words, bytes.data(), 8), 0);
  for (size_t j = 1; j < std::size(words); ++j) EXPECT_EQ(words[j], hxnr::fmix64(words[j - 1]));
  EXPECT_TRUE(rest_kept());

  // The partly used block is finished first; its last word steps the
  // counter as always, now the loaded one, which thus counts from its next
  // value.
  B loaded = s.counter;
  std::vector<W> expected(before.block.begin() + 1, before.block.end());
  TestFixture::step(loaded);
  const std::vector<W> next = TestFixture::oracle_words(loaded, s.key, 0, kN);
  expected.insert(expected.end(), next.begin(), next.end());
  EXPECT_EQ(this->drawn(s, expected.size()), expected);
}

// Position p is where p draws after seeding leave the generator: counter
// word c0 becomes 1 + p / (words per block), since the first block after
// seeding is counter 1, and the word index p modulo the block size; the
// other counter words stay. The draws go on from that word.
TYPED_TEST(Threefry, PositionIsTheWordThatManyDrawsAfterSeeding) {
  using W = typename TestFixture::Word;
  using B = typename TestFixture::Block;
  constexpr size_t kN = TestFixture::N;
  const std::vector<W> starts = {0, 40, static_cast<W>(~W{0} - 31)};
  for (W start : starts) {
    for (W p = start; p != static_cast<W>(start + 32); ++p) {
      typename TestFixture::State s;
      this->seed(s, 99);
      this->substream(s, 3);  // a nonzero upper counter word for 2x
      this->draw(s);
      const B counter_before = s.counter;
      this->set_position(s, p);
      B counter = counter_before;
      counter[0] = static_cast<W>(1 + p / kN);
      const size_t index = static_cast<size_t>(p % kN);
      ASSERT_EQ(s.counter, counter) << p;
      ASSERT_EQ(s.index, index) << p;
      if (index != 0) {
        ASSERT_EQ(s.block, TypeParam::oracle(counter, s.key)) << p;
      }
      ASSERT_EQ(this->drawn(s, 3 * kN), TestFixture::oracle_words(counter, s.key, index, 3 * kN))
          << p;
    }
  }
}

// Every position names a word of its own, so that tasks given distinct
// positions draw distinct streams; position 0 is the start of a new
// stream, and position p continues as p draws from that start do, and as
// an advance of p words from it.
TYPED_TEST(Threefry, PositionsAreDrawsFromANewStreamAndNeverRepeat) {
  using W = typename TestFixture::Word;
  constexpr size_t kN = TestFixture::N;
  typename TestFixture::State start;
  this->seed(start, 7);
  this->substream(start, 5);
  std::set<std::vector<W>> seen;
  for (W p = 0; p < 16 * kN; ++p) {
    typename TestFixture::State positioned = start;
    this->drawn(positioned, 3);  // wherever it stood before
    this->set_position(positioned, p);
    typename TestFixture::State walked = start;
    this->drawn(walked, p);
    typename TestFixture::State advanced = start;
    ASSERT_EQ(hxnr::find_method(TypeParam::kName)->advance(&advanced, p), hxnr::kOk);
    const std::vector<W> next = this->drawn(positioned, 2 * kN);
    ASSERT_EQ(next, this->drawn(walked, 2 * kN)) << p;
    ASSERT_EQ(next, this->drawn(advanced, 2 * kN)) << p;
    EXPECT_TRUE(seen.insert(next).second) << "position " << p << " repeats an earlier one";
  }
}

// The bulk form of the native draw makes whole blocks several counters at
// a time on the vector paths. On every path, from every word index, across
// the wrap of c0 and of the whole counter, it gives what one draw per word
// gives and leaves the same state, the last block computed included.
TYPED_TEST(Threefry, BulkWordsOnEveryPathAreTheDrawsOneByOne) {
  using W = typename TestFixture::Word;
  using B = typename TestFixture::Block;
  using S = typename TestFixture::State;
  constexpr size_t kN = TestFixture::N;
  constexpr W kOnes = static_cast<W>(~W{0});
  B near_wrap{static_cast<W>(kOnes - 40), 7};
  B all_ones;
  all_ones.fill(kOnes);
  for (const luma::test::CodePath& path : luma::test::code_paths(this->host)) {
    SCOPED_TRACE(path.name);
    luma::test::select_path(this->host, path);
    hxnrDescriptor on_path{};
    TypeParam::init(&on_path);
    auto next = [&](S& s) -> W {
      if constexpr (TestFixture::kWide) {
        return on_path.next64(&s);
      } else {
        return on_path.next32(&s);
      }
    };
    hxnr::BulkFill fill = TestFixture::kWide ? hxnr::bulk_form_of(on_path.next64)
                                             : hxnr::bulk_form_of(on_path.next32);
    ASSERT_NE(fill, nullptr);
    for (const B& counter : {B{1}, near_wrap, all_ones}) {
      for (size_t lead = 0; lead < kN; ++lead) {
        S one;
        on_path.seed64(&one, 77);
        std::memcpy(one.counter.data(), counter.data(), sizeof counter);
        for (size_t i = 0; i < lead; ++i) next(one);
        S bulk = one;
        std::vector<W> expected, got;
        for (size_t run : {size_t{3}, size_t{700}, size_t{1}, size_t{129}, 64 * kN + 1}) {
          for (size_t i = 0; i < run; ++i) expected.push_back(next(one));
          got.resize(got.size() + run);
          fill(&bulk, got.data() + got.size() - run, static_cast<int64_t>(run));
        }
        EXPECT_EQ(expected, got) << "counter word " << counter[0] << ", lead " << lead;
        EXPECT_EQ(std::memcmp(&one, &bulk, sizeof one), 0)
            << "counter word " << counter[0] << ", lead " << lead;
      }
    }
  }
  luma::test::restore_widest_path(this->host);
}

TYPED_TEST(Threefry, NarrowAndWideDrawsTakeWholeWords) {
  using B = typename TestFixture::Block;
  constexpr size_t kN = TestFixture::N;
  typename TestFixture::State s;
  this->seed(s, 31);
  const auto w = TestFixture::oracle_words(B{1}, s.key, 0, 2 * kN);
  if constexpr (TestFixture::kWide) {
    EXPECT_EQ(this->d.next32(&s), w[0] >> 32);  // the whole word is used
    EXPECT_EQ(this->d.next64(&s), w[1]);
  } else {
    EXPECT_EQ(this->d.next64(&s), (uint64_t{w[0]} << 32) | w[1]);
    EXPECT_EQ(this->d.next32(&s), w[2]);
  }
}

TYPED_TEST(Threefry, KeysAlterK1AndCountersTheirOwnWord) {
  using W = typename TestFixture::Word;
  using S = typename TestFixture::State;
  constexpr bool wide = TestFixture::kWide;
  constexpr bool k4x64 = TestFixture::N == 4;
  const hxnrDescriptor& desc = this->d;
  S base;
  this->seed(base, 2024);
  this->substream(base, 6);  // so that the 2x counter word c1 is not 0
  const W v = static_cast<W>(0xCAFEF00D12345678);
  auto keyed = [&](W k) {
    S s = base;
    s.key[1] ^= TypeParam::fmix(k);
    return s;
  };
  auto counted = [&](W c) {
    S s = base;
    if (k4x64) {
      s.key[2] ^= TypeParam::fmix(c);
    } else {
      s.counter[1] = TypeParam::fmix(c);
    }
    return s;
  };
  struct Row {
    const char* what;
    std::function<int32_t(S&)> apply;
    int32_t result;
    S expected;
  };
  const int32_t at_width = 2, converted = 1;
  const Row rows[] = {
      {"key at width", [&](S& s) { return this->key(s, v); }, at_width, keyed(v)},
      {"key32", [&](S& s) { return desc.key32(&s, 0xCAFEF00D); }, wide ? converted : at_width,
       keyed(0xCAFEF00D)},
      {"key64 of a 32-bit value", [&](S& s) { return desc.key64(&s, 0xCAFEF00D); },
       wide ? at_width : converted, keyed(0xCAFEF00D)},
      {"key64 with a zero low half", [&](S& s) { return desc.key64(&s, 0x700000000); },
       wide ? at_width : converted, wide ? keyed(static_cast<W>(0x700000000)) : base},
      {"key 0", [&](S& s) { return this->key(s, 0); }, 0, base},
      {"key_real 9", [&](S& s) { return desc.key_real(&s, 9.0); }, converted, keyed(9)},
      {"key_real -1", [&](S& s) { return desc.key_real(&s, -1.0); }, converted,
       keyed(static_cast<W>(~W{0}))},
      {"key_real 0", [&](S& s) { return desc.key_real(&s, 0.0); }, 0, base},
      {"counter at width", [&](S& s) { return this->substream(s, v); }, at_width, counted(v)},
      {"substream32", [&](S& s) { return desc.substream32(&s, 7); }, wide ? converted : at_width,
       counted(7)},
      {"substream64 with a zero low half",
       [&](S& s) { return desc.substream64(&s, 0x700000000); }, wide ? at_width : converted,
       wide ? counted(static_cast<W>(0x700000000)) : base},
      {"counter 0", [&](S& s) { return this->substream(s, 0); }, at_width, base},
  };
  for (const Row& r : rows) {
    S s = base;
    EXPECT_EQ(r.apply(s), r.result) << r.what;
    EXPECT_EQ(std::memcmp(&s, &r.expected, sizeof s), 0) << r.what;
  }
  S a = base, b = base;
  this->key(a, 7);
  this->substream(b, 7);
  EXPECT_NE(this->drawn(a, 8), this->drawn(b, 8));
}

TYPED_TEST(Threefry, SeedsOfTheOtherWidth) {
  using W = typename TestFixture::Word;
  using S = typename TestFixture::State;
  this->host.set_real("hxbug.RNGSEED", 4242);  // a fold to 0 must not reach it
  S wide, narrow;
  if constexpr (TestFixture::kWide) {
    EXPECT_EQ(this->d.seed32(&narrow, 0xFFFFFFFF), 1);
    this->d.seed64(&wide, 0xFFFFFFFF);
    EXPECT_EQ(std::memcmp(&wide, &narrow, sizeof wide), 0);
  } else {
    EXPECT_EQ(this->d.seed64(&wide, 0x0000000100000001), 1);
    EXPECT_EQ(wide.key, TestFixture::derived_key(0));
    EXPECT_EQ(this->d.seed64(&wide, 0x1234567800000000 | 0x9ABCDEF0), 1);
    EXPECT_EQ(wide.key, TestFixture::derived_key(static_cast<W>(0x12345678 ^ 0x9ABCDEF0)));
  }
  for (double zero : {-1.0, std::bit_cast<double>(uint64_t{0xFFFF000000000000})}) {
    this->d.seed_real(&wide, zero);
    EXPECT_EQ(wide.key, TestFixture::derived_key(4242));
  }
}

}  // namespace
