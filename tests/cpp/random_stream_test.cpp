// lumashuf::Stream as a program uses it, linked to the installed kind of
// library: every method's known answers, the words next64 draws ahead
// given back whatever comes next, copies and moves, the errors and their
// texts, the settings and messages, dumps, loads and every slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumashuf/random.hpp"
#include "tests/support/command.h"
#include "tests/support/data_file.h"

namespace {

using lumashuf::Stream;
using lumashuf::Uniform;
using luma::test::DataLine;

// The statuses that more than one test or a table of cases compares with Error::status(); others
// are written out where they are checked.
constexpr std::uint32_t kStatusMethodUnknown = 0x8C7FE80B;
constexpr std::uint32_t kStatusHardwareMissing = 0x8C7FE80C;
constexpr std::uint32_t kStatusSeedNotTaken = 0x8C7FE80D;
constexpr std::uint32_t kStatusKeyNotTaken = 0x8C7FE80F;
constexpr std::uint32_t kStatusKeyInvalid = 0x8C7FE810;

// Matches the name or an alias exactly, letter case included. An unknown name records a failure
// but does not stop the caller, which goes on with a default MethodInfo.
lumashuf::MethodInfo info_of(const std::string& name) {
  for (const lumashuf::MethodInfo& m : lumashuf::methods()) {
    if (m.name == name) return m;
    for (const std::string& alias : m.aliases)
      if (alias == name) return m;
  }
  ADD_FAILURE() << "no method " << name;
  return {};
}

// What a request loses in the library without a word: a seed above the
// method's largest, counter bits that do not reach the state. The package
// refuses these.
bool request_loses_bits(const lumashuf::MethodInfo& m, uint64_t seed, uint64_t counter) {
  const bool sign_extended = m.seed_bits <= 32 && seed >= ~uint64_t{0} - ((uint64_t{1} << 31) - 1);
  if (seed > m.max_seed && !sign_extended) return true;
  if (counter == 0) return false;
  const int bits = m.counter_bits;
  return bits == 0 || (bits < 64 && counter >> bits != 0);
}

std::vector<std::string> every_method() {
  std::vector<std::string> names;
  for (const lumashuf::MethodInfo& m : lumashuf::methods()) names.push_back(m.name);
  return names;
}

// Names for the tests that compare two streams made from one seed. A method that is not
// deterministic would give each stream its own values, so it is left out.
std::vector<std::string> deterministic_methods() {
  std::vector<std::string> names;
  for (const lumashuf::MethodInfo& m : lumashuf::methods())
    if (m.deterministic()) names.push_back(m.name);
  return names;
}

// --- Known answers

// The known answers of every method, read when the test runs: a line
// added or changed is checked without building the tests again.
std::vector<DataLine> known_answer_lines() {
  return luma::test::read_data_folder(LUMASHUF_TEST_DATA "/known_answers");
}

void check_known_answers(const DataLine& line);

class KnownAnswers : public ::testing::TestWithParam<std::string> {};

TEST_P(KnownAnswers, StreamReproducesThem) {
  int lines = 0;
  for (const DataLine& line : known_answer_lines()) {
    const std::optional<lumashuf::MethodInfo> method =
        line.fields.empty() ? std::nullopt : lumashuf::find_method(line.fields[0]);
    if (!method || method->name != GetParam()) continue;
    SCOPED_TRACE(line.where());
    check_known_answers(line);
    ++lines;
  }
  if (info_of(GetParam()).deterministic()) {
    EXPECT_GT(lines, 0) << GetParam() << " has no line in tests/data/known_answers/";
  }
}

TEST(KnownAnswerFiles, EveryLineNamesAMethod) {
  for (const DataLine& line : known_answer_lines())
    EXPECT_TRUE(!line.fields.empty() && lumashuf::find_method(line.fields[0])) << line.where();
}

INSTANTIATE_TEST_SUITE_P(Methods, KnownAnswers, ::testing::ValuesIn(every_method()),
                         [](const auto& p) { return p.param; });

void check_known_answers(const DataLine& line) {
  ASSERT_GE(line.fields.size(), 6u);
  const std::string& method = line.fields[0];
  const auto seed = luma::test::parse_unsigned(line.fields[1]);
  const auto key = luma::test::parse_unsigned(line.fields[2]);
  const auto counter = luma::test::parse_unsigned(line.fields[3]);
  const std::string& slot = line.fields[4];
  ASSERT_TRUE(seed && key && counter);
  if (request_loses_bits(info_of(method), *seed, *counter)) {
    EXPECT_THROW(Stream(method, *seed, *key, *counter), std::invalid_argument);
    return;
  }
  Stream s(method, *seed, *key, *counter);
  const std::optional<Uniform> conversion = lumashuf::find_uniform(slot);
  for (size_t i = 5; i < line.fields.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i - 5));
    if (slot == "next32" || slot == "next64") {
      const auto expected = luma::test::parse_unsigned(line.fields[i]);
      ASSERT_TRUE(expected);
      ASSERT_EQ(slot == "next32" ? s.next32() : s.next64(), *expected);
    } else {
      const auto expected = luma::test::parse_real(line.fields[i]);
      ASSERT_TRUE(expected && (slot == "stream" || conversion)) << slot;
      const double got = slot == "stream" ? s.uniform() : s.uniform(*conversion);
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(*expected))
          << std::hexfloat << got << " != " << *expected;
    }
  }
}


// --- Draws ahead, bulk fills, copies

class EveryMethod : public ::testing::TestWithParam<std::string> {};

// Every kind of draw, in one order, from a stream that never draws ahead
// (every value comes through its slot) and from one whose draws do: the
// same values, and the same state wherever it is looked at.
TEST_P(EveryMethod, DrawsAheadAreGivenBackToEveryOtherDraw) {
  Stream plain(GetParam(), 20261223, 0, 0);
  Stream mixed(GetParam(), 20261223, 0, 0);
  const lumashuf::Slots words = plain.slots();
  const auto own_uniform = [&] {
    const lumashuf::NativeDraws n = plain.native();
    return n.uniform(n.state);
  };
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(mixed.next64(), words.next64());
    ASSERT_EQ(mixed(), words.next64());
    switch (round % 6) {
      case 0:
        ASSERT_EQ(mixed.next32(), words.next32());
        break;
      case 1:
        ASSERT_EQ(std::bit_cast<uint64_t>(mixed.uniform()), std::bit_cast<uint64_t>(own_uniform()));
        break;
      case 2: {
        std::vector<double> got(round % 7 + 1), want(got.size());
        mixed.fill(got, Uniform::uniform_scaled);
        for (double& w : want) w = words.uniform(Uniform::uniform_scaled);
        ASSERT_EQ(got, want);
        break;
      }
      case 3: {
        std::vector<std::uint64_t> got(round % 300 + 1), want(got.size());
        mixed.fill(got);
        for (std::uint64_t& w : want) w = words.next64();
        ASSERT_EQ(got, want);
        break;
      }
      case 4:
        ASSERT_EQ(mixed.loadable_state(), plain.loadable_state());
        ASSERT_EQ(mixed.dump64(8), plain.dump64(8));
        break;
      default: {
        // A copy goes on as the original would, and apart from it.
        Stream copy(mixed);
        const std::uint64_t next = words.next64();
        ASSERT_EQ(copy.next64(), next);
        ASSERT_EQ(mixed.next64(), next);
      }
    }
  }
}

// Single draws of every kind, in long runs of one kind (which draw ahead
// the most), in alternation (which draws ahead the least) and in a random
// mix: each value is the slot's own, one call per value, and the state is
// where as many single draws leave it whenever it is looked at.
TEST_P(EveryMethod, SingleDrawsOfEveryKindAreTheSlotsValues) {
  Stream drawn(GetParam(), 31415926, 0, 0);
  Stream oracle(GetParam(), 31415926, 0, 0);
  const lumashuf::Slots slots = oracle.slots();
  std::vector<Uniform> filled;  // the uniform slots the method has
  for (int u = 0; u <= static_cast<int>(Uniform::uniform_full); ++u) {
    try {
      (void)oracle.native_uniform(static_cast<Uniform>(u));
      filled.push_back(static_cast<Uniform>(u));
    } catch (const std::invalid_argument&) {
    }
  }
  // Kind k: 0 next64, 1 next32, 2 the stream's uniform, 3 on: filled[k - 3].
  const int kinds = 3 + static_cast<int>(filled.size());
  auto draw = [&](int kind) {
    uint64_t got = 0, want = 0;
    if (kind == 0) {
      got = drawn.next64();
      want = slots.next64();
    } else if (kind == 1) {
      got = drawn.next32();
      want = slots.next32();
    } else if (kind == 2) {
      got = std::bit_cast<uint64_t>(drawn.uniform());
      const lumashuf::NativeDraws n = oracle.native();
      want = std::bit_cast<uint64_t>(n.uniform(n.state));
    } else {
      got = std::bit_cast<uint64_t>(drawn.uniform(filled[static_cast<size_t>(kind - 3)]));
      want = std::bit_cast<uint64_t>(slots.uniform(filled[static_cast<size_t>(kind - 3)]));
    }
    return got == want;
  };
  std::vector<int> script;
  for (int kind = 0; kind < kinds; ++kind) script.insert(script.end(), 700, kind);
  for (int i = 0; i < 300; ++i) script.push_back(i % 2 == 0 ? 0 : i % kinds);
  std::mt19937 choose(7);
  for (int i = 0; i < 3000; ++i) {
    // Runs of one kind of random lengths, so that runs grow and shrink.
    const int kind = static_cast<int>(choose() % static_cast<unsigned>(kinds));
    script.insert(script.end(), 1 + choose() % 40, kind);
  }
  for (size_t i = 0; i < script.size(); ++i) {
    ASSERT_TRUE(draw(script[i])) << "draw " << i << " of kind " << script[i];
    if (i % 997 == 0) {
      ASSERT_EQ(drawn.working_state(), oracle.working_state()) << "after draw " << i;
    }
  }
  EXPECT_EQ(drawn.working_state(), oracle.working_state());
}

// A fill gives what as many single draws give, for every width and a run
// longer than the bulk forms' chunks.
TEST_P(EveryMethod, FillsAreSingleDrawsInBulk) {
  Stream bulk(GetParam(), 5489, 0, 0);
  Stream single(GetParam(), 5489, 0, 0);
  std::vector<std::uint32_t> w32(1000);
  std::vector<std::uint64_t> w64(1000);
  std::vector<double> u(1000);
  // The three fills follow one another in one stream, so the single draws below must be made in
  // the same order: 32-bit words, 64-bit words, then uniforms.
  bulk.fill(w32);
  bulk.fill(w64);
  bulk.fill(u);
  for (std::uint32_t w : w32) ASSERT_EQ(w, single.next32());
  // Drawn through the slot, so the reference stream holds no words ahead when the uniforms begin.
  for (std::uint64_t w : w64) ASSERT_EQ(w, single.slots().next64());
  for (double x : u) ASSERT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(single.uniform()));
}

// Advancing is drawing that many native words, whatever was drawn ahead;
// consumed() counts them back.
TEST_P(EveryMethod, AdvancesAsDrawsWouldAndCountsWhatWasDrawn) {
  Stream jumped(GetParam(), 271828, 0, 0);
  Stream drawn(GetParam(), 271828, 0, 0);
  // This flag tells whether the method's native word has 64 bits or 32. The lambda below has to
  // draw that width, because advance() counts native words.
  const bool wide = jumped.info().flags & 0x1000;
  auto native = [&](Stream& s) -> std::uint64_t { return wide ? s.slots().next64() : s.slots().next32(); };
  EXPECT_EQ(jumped.next64(), drawn.slots().next64());
  // Taken after the first draw, so that draw is not part of what consumed() counts from here.
  const std::vector<std::byte> start = jumped.working_state();
  // The steps add up to 0 + 1 + 7 + 1000 + 40000 = 41008. Each pass then draws one native word
  // from both streams, five in all, which makes 41013. The step of 0 checks that advancing by
  // nothing leaves the stream where it is.
  for (std::uint64_t words : {0u, 1u, 7u, 1000u, 40000u}) {
    jumped.advance(words);
    for (std::uint64_t i = 0; i < words; ++i) native(drawn);
    ASSERT_EQ(native(jumped), native(drawn)) << words;
  }
  // SUBKEY without a key stays at its seed: every count leads there.
  if (GetParam().rfind("SUBKEY", 0) == 0) return;
  // 41008 words advanced, and the one drawn after each advance.
  EXPECT_EQ(jumped.consumed(start, 41000, 41100), 41013u);
  // The two refusals differ in type: a count that lies outside the range searched is the library's
  // Error, while a start state of the wrong size is an invalid_argument.
  EXPECT_THROW(jumped.consumed(start, 0, 10), lumashuf::Error);
  EXPECT_THROW(jumped.consumed(std::vector<std::byte>(3), 0, 10), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::ValuesIn(deterministic_methods()));

TEST(Errors, WhatCannotAdvance) {
  try {
    Stream("XOR128", 1).advance(uint64_t{1} << 41);
    ADD_FAILURE() << "no error";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), 0x8C7FE812u);
    // The reason the library's message gives, not only its status's text.
    EXPECT_EQ(std::string(e.what()),
              "lumashuf::Stream::advance(2199023255552): XOR128 has no jump: it steps through at "
              "most 1099511627776 words at a time, not 2199023255552");
  }
  try {
    Stream("RDRAND").advance(1);
    ADD_FAILURE() << "no error";
  } catch (const lumashuf::Error& e) {
    EXPECT_TRUE(e.status() == 0x8C7FE811u || e.status() == kStatusHardwareMissing) << std::hex << e.status();
  }
}

TEST(Stream, IsAUniformRandomBitGeneratorThatStandardAlgorithmsTake) {
  static_assert(std::uniform_random_bit_generator<Stream>);
  Stream s("MT64", 42);
  Stream again(s);
  std::vector<int> a(1000), b(1000);
  for (int i = 0; i < 1000; ++i) a[i] = b[i] = i;
  std::shuffle(a.begin(), a.end(), s);
  std::shuffle(b.begin(), b.end(), again);
  EXPECT_EQ(a, b);
  // Without this a shuffle that moved nothing would pass, since both vectors start out equal.
  EXPECT_FALSE(std::is_sorted(a.begin(), a.end()));
  // Each stream has its own distribution object, because a normal_distribution may keep a second
  // value from one call for the next.
  std::normal_distribution<double> normal, same;
  EXPECT_EQ(normal(s), same(again));
}

// What a caller that drives the state itself gets: the state and plain
// functions of it, going on from where the stream stands.
TEST(Stream, NativeDrawsGoOnFromTheStream) {
  Stream s("XOR1024", 3), reference("XOR1024", 3);
  EXPECT_EQ(s.next64(), reference.next64());
  // The state handed out is the stream's own, not a copy: the four native draws below move s on,
  // and its last next64() has to follow them. It is taken after a next64(), so words drawn ahead
  // must have been given back.
  const lumashuf::NativeDraws native = s.native();
  EXPECT_EQ(native.next64(native.state), reference.next64());
  EXPECT_EQ(native.next32(native.state), reference.next32());
  EXPECT_EQ(native.uniform(native.state), reference.uniform());
  EXPECT_EQ(s.native_uniform(Uniform::u53_closed_open)(native.state),
            reference.uniform(Uniform::u53_closed_open));
  EXPECT_THROW(s.native_uniform(Uniform::u32_closed), std::invalid_argument);
  EXPECT_EQ(s.next64(), reference.next64());
}

TEST(Stream, MovedStreamsGoOn) {
  Stream s("PCG64I", 9);
  Stream reference("PCG64I", 9);
  // A draw before the move leaves the stream in mid-course, possibly with words ahead, and the
  // moved stream must carry on from exactly there.
  s.next64();
  reference.next64();
  Stream moved(std::move(s));
  EXPECT_EQ(moved.next64(), reference.next64());
  Stream assigned("XOR64", 1);
  // Starts as another method, so the assignment has to replace the method along with the state.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.next64(), reference.next64());
  EXPECT_EQ(assigned.method(), "PCG64I");
  Stream copied("XOR64", 1);
  copied = assigned;
  // Each side draws from its own state: if the copy shared it, the second of the two draws would
  // give a later word.
  EXPECT_EQ(copied.next64(), assigned.next64());
}

TEST(Stream, DescribesItself) {
  // The name is an alias in lower case; method() below gives the method's main name.
  Stream s("mt", 20261223, 5, 3);
  EXPECT_EQ(s.method(), "MT64");
  EXPECT_EQ(s.description(), "64-bit Mersenne Twister");
  EXPECT_EQ(s.seed(), 20261223u);
  EXPECT_EQ(s.key(), 5u);
  EXPECT_EQ(s.counter(), 3u);
  const lumashuf::MethodInfo info = s.info();
  EXPECT_EQ(info.aliases, std::vector<std::string>{"MT"});
  EXPECT_EQ(info.state_bytes, 2496u);
  // The working state is 8 bytes larger than the 2496 that can be loaded, and the slots report the
  // working size.
  EXPECT_EQ(info.working_bytes, 2504);
  EXPECT_EQ(s.slots().state_size(), 2504);
  // Real seeds and keys as a host gives them.
  Stream real = Stream::from_real("MT64", 20261223, 5, 3);
  Stream whole("MT64", 20261223, 5, 3);
  EXPECT_EQ(real.key(), 5u);
  EXPECT_EQ(real.seed(), 20261223u);
  EXPECT_EQ(real.next64(), whole.next64());
  // A seed with a fraction is not cut to a whole number, which would be 0: the stream records
  // 2147483647, and that whole seed gives the same words.
  Stream derived = Stream::from_real("MT1998", 0.75);
  EXPECT_EQ(derived.seed(), 2147483647u);
  EXPECT_EQ(derived.next32(), Stream("MT1998", 2147483647).next32());
  // The automatic seed in use is the published one, and repeats the stream.
  Stream automatic("MT32");
  Stream repeated("MT32", automatic.seed());
  // A seed of 0 asks for an automatic one, so if 0 were recorded here the stream could not be
  // repeated from it.
  EXPECT_NE(automatic.seed(), 0u);
  EXPECT_EQ(automatic.end_value(), repeated.end_value());
  EXPECT_EQ(automatic.next32(), repeated.next32());
}

// --- What each method's record says of it, against what its streams do

// The status of what `make` throws as a status of the library, else 0.
template <class Make>
std::uint32_t status_of(Make make) {
  try {
    make();
  } catch (const lumashuf::Error& e) {
    return e.status();
  }
  return 0;
}

// The bits that take both values over a run of words.
template <class Word>
Word varying_bits(const std::vector<Word>& words) {
  Word ones = 0, zeros = 0;
  for (Word w : words) {
    ones |= w;
    zeros |= static_cast<Word>(~w);
  }
  return ones & zeros;
}

class MethodRecord : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    info_ = *lumashuf::find_method(GetParam());
    if (!info_.available) GTEST_SKIP() << "this processor does not run " << GetParam();
  }
  Stream make(std::uint64_t key = 0, std::uint64_t counter = 0) const {
    return Stream(info_.name, info_.takes_seed() ? 5 : 0, key, counter);
  }
  lumashuf::MethodInfo info_;
};

TEST_P(MethodRecord, NamesFindTheMethod) {
  for (const std::string& name : info_.aliases) EXPECT_EQ(lumashuf::find_method(name)->name, info_.name);
  std::string lower = info_.name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lumashuf::find_method(lower)->name, info_.name);
  EXPECT_FALSE(lumashuf::find_method(info_.name + std::string(1, '\0') + "X"));
  EXPECT_FALSE(lumashuf::find_method(info_.name + "X"));
  EXPECT_EQ(make().info().name, info_.name);
}

// advance() exists or refuses; a method whose advance steps every word
// refuses a run longer than it steps, which a jump takes in moments.
TEST_P(MethodRecord, AdvancesAsItsRecordSays) {
  Stream s = make();
  if (!info_.can_advance) {
    EXPECT_EQ(status_of([&] { s.advance(1); }), 0x8C7FE811u);
    EXPECT_FALSE(info_.advance_steps);
    return;
  }
  EXPECT_EQ(status_of([&] { s.advance(3); }), 0u);
  EXPECT_EQ(status_of([&] { s.advance(std::uint64_t{1} << 41); }),
            info_.advance_steps ? 0x8C7FE812u : 0u);
}

// numpy's Generator and R's need words that vary in every bit, else their
// integers miss half their range or their rejection loops never end: the
// methods whose words do not are exactly those whose records say why.
TEST_P(MethodRecord, SaysWhyAGeneratorOfVariatesCannotTakeItsWords) {
  Stream s = make(info_.takes_key() ? 3 : 0);
  std::vector<std::uint32_t> words32(1000);
  std::vector<std::uint64_t> words64(1000);
  s.fill(words32);
  s.fill(words64);
  const bool every_bit_varies =
      varying_bits(words32) == UINT32_MAX && varying_bits(words64) == UINT64_MAX;
  EXPECT_EQ(info_.generator_refusal.empty(), every_bit_varies)
      << info_.name << ": " << info_.generator_refusal;
  if (info_.draws_can_fail) {
    EXPECT_FALSE(info_.deterministic());
  }
}

// The largest key and counter a stream takes, and one more refused.
TEST_P(MethodRecord, TakesKeysAndCountersUpToItsLimits) {
  if (info_.takes_key()) {
    EXPECT_GT(info_.key_limit, 0u);
    EXPECT_LE(info_.key_limit, info_.max_key);
    EXPECT_EQ(make(info_.key_limit).key(), info_.key_limit);
    if (info_.key_limit < UINT64_MAX) {
      EXPECT_EQ(status_of([&] { make(info_.key_limit + 1); }), kStatusKeyInvalid);
    }
  } else {
    EXPECT_EQ(info_.key_limit, 0u);
  }
  const int bits = info_.counter_bits;
  ASSERT_GE(bits, 0);
  ASSERT_LE(bits, 64);
  if (bits > 0) {
    const std::uint64_t largest = bits == 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
    EXPECT_EQ(make(0, largest).counter(), largest);
  }
  if (bits < 64) {
    EXPECT_THROW(make(0, std::uint64_t{1} << bits), std::invalid_argument);
  }
}

TEST_P(MethodRecord, ChildrenFollowFromWhatItTakes) {
  EXPECT_EQ(info_.children == lumashuf::ChildrenBy::refused, !info_.children_refusal.empty());
  if (info_.children == lumashuf::ChildrenBy::counter) {
    EXPECT_GT(info_.counter_bits, 0);
  }
  if (info_.children == lumashuf::ChildrenBy::jump) {
    EXPECT_TRUE(info_.can_advance && !info_.advance_steps);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodRecord, ::testing::ValuesIn(every_method()),
                         [](const auto& p) { return p.param; });

TEST(Methods, TheDefaultIsAMethodAndWhatNothingAsksFor) {
  const std::optional<lumashuf::MethodInfo> found = lumashuf::find_method(lumashuf::default_method());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, lumashuf::default_method());
  lumashuf::Settings nothing;
  nothing.read_environment(false);
  EXPECT_EQ(Stream("", 42, 0, 0, nothing).method(), lumashuf::default_method());
  EXPECT_FALSE(lumashuf::find_method(""));
}

// The names and methods the module's registry accepts, as lumahost lists
// them: a line per name, the name and the method it installs first.
std::vector<std::pair<std::string, std::string>> names_lumahost_lists() {
  const luma::test::Outcome listed = luma::test::run_shell("LUMAHOST methods");
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::pair<std::string, std::string>> names;
  for (const std::string& line : luma::test::lines(listed.out)) {
    if (line.empty()) break;  // the notes follow the table
    std::istringstream words(line);
    std::string name, method;
    words >> name >> method;
    if (name != "NAME") names.emplace_back(name, method);
  }
  return names;
}

TEST(Methods, ListsEveryMethodOnceWithItsNames) {
  const std::vector<lumashuf::MethodInfo> all = lumashuf::methods();
  std::vector<std::pair<std::string, std::string>> names;
  std::set<std::string> methods;
  for (const lumashuf::MethodInfo& m : all) {
    EXPECT_TRUE(methods.insert(m.name).second) << m.name << " twice";
    names.emplace_back(m.name, m.name);
    for (const std::string& alias : m.aliases) names.emplace_back(alias, m.name);
    if (m.deterministic()) {
      Stream s(m.name);
      EXPECT_EQ(s.method(), m.name);
      EXPECT_EQ(s.slots().state_size(), m.working_bytes);
    }
    EXPECT_GE(m.working_bytes, static_cast<std::int64_t>(m.state_bytes)) << m.name;
  }
  EXPECT_EQ(names, names_lumahost_lists());
  EXPECT_EQ(info_of("TRNG").name, "RDRAND");
  EXPECT_EQ(info_of("THREEFRY").name, "FRY4X64");
  EXPECT_EQ(info_of("RANUNI").description, "");
}

// Streams made and drawn on several threads at once, sharing the settings,
// give what they give on one.
TEST(Stream, StreamsOnSeveralThreadsAreTheirOwn) {
  auto run = [](std::uint64_t seed) {
    // A copy of the settings is the same store, so all threads work with one set of settings at
    // once.
    lumashuf::Settings settings = lumashuf::Settings::process();
    std::vector<std::uint64_t> out;
    for (const char* method : {"MT64", "FRY4X64", "PCG32I", "XOR1024"}) {
      Stream s(method, seed, 0, 0, settings);
      std::vector<int> v(100);
      for (int i = 0; i < 100; ++i) v[i] = i;
      lumashuf::randperm(v, s);
      // Joins a value of the permutation with the next word of the stream, so a difference in
      // either the shuffle or the stream's position is likely to show.
      out.push_back(s.next64() ^ static_cast<std::uint64_t>(v[0]));
    }
    return out;
  };
  // The second vector has its four elements before any thread starts, so each thread writes only
  // its own and nothing is reallocated meanwhile.
  std::vector<std::vector<std::uint64_t>> alone, together(4);
  for (std::uint64_t seed = 1; seed <= 4; ++seed) alone.push_back(run(seed));
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it. Thread t runs seed t + 1,
  // the seed behind alone[t].
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { together[t] = run(static_cast<std::uint64_t>(t) + 1); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

// --- Errors: every refusal a lumashuf::Error with the library's status and
// its precise reason, the call it refused first

constexpr std::uint32_t kStatusValueRefused = 0x8C7FE80E;
constexpr std::uint32_t kStatusNoStream = 0x803FC002;

struct Refusal {
  const char* what;
  Stream (*make)();
  std::uint32_t status;
  const char* text;  // the whole message after the call's own description
};

const Refusal kRefusals[] = {
    {"unknown method", [] { return Stream("NOSUCH", 1); }, kStatusMethodUnknown,
     "'NOSUCH' is not a method name; the methods are MT1998, MT32, MTHYBRID, MT64, FRY2X32, "
     "FRY2X64, FRY4X64, XOR64, XOR128, XOR1024, XOR4096, XORGENS, PCG64I, PCG32I, MH3, SUBKEY32, "
     "SUBKEY64, RANUNI, RDRAND"},
    {"a name near one", [] { return Stream("THREEFRI", 1); }, kStatusMethodUnknown,
     "'THREEFRI' is not a method name; did you mean 'THREEFRY'? The methods are MT1998, "},
    {"sixteen characters", [] { return Stream("MT64MT64MT64MT64", 1); }, kStatusMethodUnknown,
     "'MT64MT64MT64MT64' is not a method name; the methods are "},
    {"a NUL in the name", [] { return Stream(std::string_view("MT32\0XX", 7), 1); },
     kStatusMethodUnknown,
     "the method name 'MT32' is followed by a NUL character (byte 5 of 7); no method name "
     "holds one"},
    {"key to a method without keys", [] { return Stream("XOR64", 1, 5); }, kStatusKeyNotTaken,
     "XOR64 takes no key; the methods that take keys are MT1998, MT32, MTHYBRID, MT64, FRY2X32, "
     "FRY2X64, FRY4X64, PCG64I, PCG32I, SUBKEY32, SUBKEY64"},
    {"seed to a method without seeds", [] { return Stream("RDRAND", 7); }, kStatusSeedNotTaken,
     "RDRAND takes no seed; the methods that take seeds are "},
    {"packed key above its share", [] { return Stream("PCG32I", 1, 5000); }, kStatusKeyInvalid,
     "the key 5000 is above the limit 1023 of a stream of PCG32I, which packs key and counter "
     "into one 32-bit word, the key above the counter's 21 bits (the method's own keys go up to "
     "2147483647)"},
    {"64-bit packed key", [] { return Stream("PCG64I", 1, 1 << 20); }, kStatusKeyInvalid,
     "the key 1048576 is above the limit 1048575 of a stream of PCG64I, which packs key and "
     "counter into one 64-bit word, the key above the counter's 43 bits (the method's own keys "
     "go up to 9223372036854775807)"},
    {"key above a counted method's largest", [] { return Stream("FRY2X32", 1, 1ull << 32); },
     kStatusKeyInvalid, "the key 4294967296 is above the limit 4294967295 of the method FRY2X32"},
    {"real key not whole", [] { return Stream::from_real("MT64", 1, 2.5); }, kStatusKeyInvalid,
     "the key 2.5 is not a whole number from 0 to 18446744073709551615, the limit of the method "
     "MT64"},
    {"seed above the largest", [] { return Stream("MT32", uint64_t{1} << 32); },
     kStatusValueRefused,
     "the seed 4294967296 is above 4294967295, the largest seed of MT32 (a negative seed from "
     "-2147483648 to -1, as SYSRANDOM shows a seed from 2^31 on, stands for its low 32 bits)"},
    {"seed just above the sign-extended ones",
     [] { return Stream("RANUNI", ~uint64_t{0} - (uint64_t{1} << 31)); }, kStatusValueRefused,
     "the seed 18446744071562067967 is above 4294967295, the largest seed of RANUNI"},
    {"counter to a method without counters", [] { return Stream("MH3", 1, 0, 1); },
     kStatusValueRefused, "MH3 takes no counter; the methods that take counters are "},
    {"counter wider than the slot", [] { return Stream("SUBKEY32", 1, 0, uint64_t{1} << 32); },
     kStatusValueRefused,
     "SUBKEY32 takes counters below 2^21 (2097152), not 4294967296: the bits above them are the "
     "key's"},
    {"counter of a substream slot", [] { return Stream("MT32", 1, 0, uint64_t{1} << 32); },
     kStatusValueRefused, "MT32 takes counters below 2^32 (4294967296), not 4294967296"},
    {"packed counter's share", [] { return Stream("PCG64I", 1, 3, uint64_t{1} << 43); },
     kStatusValueRefused, "PCG64I takes counters below 2^43"},
    {"position of a method without one",
     [] { return Stream(Stream::Request{.method = "RDRAND", .position = 1}); }, 0x8C7FE811,
     "RDRAND repeats no sequence, so its stream cannot be advanced"},
    {"position beyond the steps",
     [] { return Stream(Stream::Request{.method = "XOR128", .seed = 1, .position = 1ull << 41}); },
     0x8C7FE812,
     "XOR128 has no jump: it steps through at most 1099511627776 words at a time, not "
     "2199023255552"},
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, ThrowTheStatusWithThePreciseReason) {
  const Refusal& c = GetParam();
  lumashuf::Settings quiet;
  testing::internal::CaptureStderr();
  try {
    c.make();
    ADD_FAILURE() << c.what << ": no error";
  } catch (const lumashuf::Error& e) {
    if (c.status == 0x8C7FE811 && e.status() == kStatusHardwareMissing) return;  // no RDRAND here
    EXPECT_EQ(e.status(), c.status) << std::hex << e.status();
    const std::string what = e.what();
    const size_t reason = what.find("): ");
    ASSERT_EQ(what.rfind("lumashuf::Stream(", 0), 0u) << what;
    ASSERT_NE(reason, std::string::npos) << what;
    EXPECT_EQ(what.substr(reason + 3, std::strlen(c.text)), c.text) << what;
  }
  // The reason is the exception's; no message of a fallback or a check
  // that did not happen goes out beside it (an advance refused reports
  // itself, as it does for Stream::advance).
  const std::string err = testing::internal::GetCapturedStderr();
  if (c.status != 0x8C7FE812) {
    EXPECT_EQ(err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return luma::test::test_name_of(p.param.what); });

// A published SYSRANDOM is taken exactly as it is printed: a 32-bit
// method's seeds from 2^31 on are published as negative numbers.
TEST(Seeds, ANegativePublishedSeedIsTheSeedItStandsFor) {
  const Stream published("MT32", static_cast<std::uint64_t>(-1294967296LL));
  Stream unsigned_form("MT32", 3000000000u);
  Stream copy = published;
  EXPECT_EQ(published.seed(), 3000000000u);
  EXPECT_EQ(published.end_value(), unsigned_form.end_value());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy.next32(), unsigned_form.next32());
  EXPECT_EQ(Stream("RANUNI", static_cast<std::uint64_t>(-5)).seed(), 4294967291u);
  EXPECT_EQ(Stream("XOR64", static_cast<std::uint64_t>(-5)).seed(), ~std::uint64_t{0} - 4);
  EXPECT_NO_THROW(Stream("MT1998", ~std::uint64_t{0} - ((std::uint64_t{1} << 31) - 1)));
  EXPECT_NO_THROW(Stream("PCG64I", 1, 3, (uint64_t{1} << 43) - 1));
  EXPECT_NO_THROW(Stream("MT32", 0xFFFFFFFFu, 0, 0xFFFFFFFFu));
}

// A stream that was moved from throws at any call, as it has nothing to
// work on, until another is assigned to it.
TEST(Errors, AStreamMovedFromThrows) {
  Stream s("MT64", 1);
  Stream taken(std::move(s));
  std::vector<std::uint64_t> words(3);
  std::vector<int> values{1, 2, 3};
  const std::vector<void (*)(Stream&)> calls = {
      [](Stream& m) { m.next64(); },
      [](Stream& m) { m.next32(); },
      [](Stream& m) { m(); },
      [](Stream& m) { m.uniform(); },
      [](Stream& m) { m.uniform(Uniform::u53_closed); },
      [](Stream& m) { std::vector<double> u(2); m.fill(u); },
      [](Stream& m) { m.seed(); },
      [](Stream& m) { m.method(); },
      [](Stream& m) { m.info(); },
      [](Stream& m) { m.advance(1); },
      [](Stream& m) { m.working_state(); },
      [](Stream& m) { m.loadable_state(); },
      [](Stream& m) { m.children(1, 1); },
      [](Stream& m) { m.dump64(); },
      [](Stream& m) { m.slots().next64(); },
      [](Stream& m) { m.handle(); },
      [](Stream& m) { std::vector<int> v{1, 2, 3}; lumashuf::randperm(v, m); },
      [](Stream& m) { Stream copy = m; copy.next64(); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    try {
      calls[i](s);
      ADD_FAILURE() << "call " << i << " of a stream moved from";
    } catch (const lumashuf::Error& e) {
      EXPECT_EQ(e.status(), kStatusNoStream) << i;
      EXPECT_NE(std::string(e.what()).find("moved from"), std::string::npos) << e.what();
    }
  }
  s = Stream("MT64", 1);
  EXPECT_EQ(s.next64(), Stream("MT64", 1).next64());
}

TEST(Errors, HardwareMethod) {
  ASSERT_EQ(setenv("LUMASHUF_HIDE_FEATURES", "rdrand", 1), 0);
  try {
    Stream("TRNG");
    ADD_FAILURE() << "no error";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), kStatusHardwareMissing);
    EXPECT_NE(std::string(e.what()).find(": the method RDRAND needs the processor's random-number "
                                          "instruction, which this processor does not offer"),
              std::string::npos)
        << e.what();
    EXPECT_TRUE(e.unavailable());
  }
  unsetenv("LUMASHUF_HIDE_FEATURES");
  try {
    Stream s("RDRAND");
    EXPECT_NE(s.next64() | s.next64(), 0u);
    EXPECT_THROW(s.load(s.loadable_state().empty() ? std::vector<std::byte>(8) : s.loadable_state()),
                 lumashuf::Error);
    try {
      Stream("RDRAND", 7);
      ADD_FAILURE() << "a seed to the hardware method";
    } catch (const lumashuf::Error& e) {
      EXPECT_EQ(e.status(), kStatusSeedNotTaken);
    }
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), kStatusHardwareMissing);  // this processor has none
  }
}

// Every refusal of the package is a lumashuf::Error, so that a handler of
// the library's errors sees them all (and, as a std::invalid_argument,
// every handler that was written before).
TEST(Errors, SlotsCountsRecordsAndStatesAreRefusedAsErrors) {
  Stream s("MT64", 1);
  auto status_of = [](auto call) -> std::uint32_t {
    try {
      call();
    } catch (const lumashuf::Error& e) {
      return e.status();
    }
    return 0;
  };
  std::vector<double> u(3);
  std::vector<std::byte> bytes(10);
  for (auto call : std::vector<std::function<void()>>{
           [&] { s.uniform(Uniform::u32_closed); },
           [&] { s.fill(u, Uniform::uniform_native); },
           [&] { s.slots().set_position64(1); },
           [&] { s.load(bytes); },
           [&] { Stream("RANUNI", 1).load(bytes); },
           [&] { s.consumed(bytes, 0, 1); },
           [&] { lumashuf::Records(nullptr, 3, 8); },
           [&] { lumashuf::Records(bytes, 4); },
           [&] { lumashuf::Records(bytes, 0); },
       })
    EXPECT_EQ(status_of(call), kStatusValueRefused);
  EXPECT_NO_THROW(Stream("FRY4X64", 1).slots().set_position64(1));
  EXPECT_NO_THROW(Stream("MT1998", 1).uniform(Uniform::uniform_native));
  std::vector<double> v(5);
  for (std::size_t k : {std::size_t{0}, std::size_t{6}}) {
    try {
      lumashuf::randperk(k, v, s);
      ADD_FAILURE() << k;
    } catch (const lumashuf::Error& e) {
      EXPECT_EQ(e.status(), 0x0001D804u);
      EXPECT_EQ(std::string(e.what()), "lumashuf::randperk(" + std::to_string(k) +
                                           ", 5 values): k is a count from 1 to the number of "
                                           "values, 5");
    }
  }
  EXPECT_NO_THROW(lumashuf::randperk(5, v, s));
}

// Values made from any integer, and sizes whose product wraps, are checked
// where they come in: they reached memory they did not name.
TEST(Errors, OutOfRangeSlotsAndOverflowingRecordsAreRefused) {
  Stream s("MT64", 1);
  try {
    s.uniform(static_cast<Uniform>(999));
    ADD_FAILURE() << "slot 999";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), kStatusValueRefused);
    EXPECT_EQ(std::string(e.what()), "lumashuf: 999 is no uniform slot; they are numbered 0 to 18");
  }
  EXPECT_THROW(s.uniform(static_cast<Uniform>(-1)), lumashuf::Error);
  EXPECT_THROW(s.native_uniform(static_cast<Uniform>(19)), lumashuf::Error);
  EXPECT_THROW(lumashuf::name_of(static_cast<Uniform>(19)), lumashuf::Error);
  char buffer[64] = {};
  try {
    lumashuf::Records records(buffer, 4, SIZE_MAX / 2);
    lumashuf::randperm(records, s);
    ADD_FAILURE() << "records beyond memory";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), kStatusValueRefused);
    EXPECT_NE(std::string(e.what()).find("more bytes than a program addresses"), std::string::npos)
        << e.what();
  }
  EXPECT_NO_THROW(lumashuf::Records(buffer, 4, 16));
}

// --- Settings and messages

struct Collected {
  std::vector<lumashuf::Message> messages;
  lumashuf::MessageHandler handler() {
    // The handler keeps a pointer to this object, so the object must stay where it is and outlive
    // every call made with the settings that hold the handler.
    return [this](const lumashuf::Message& m) { messages.push_back(m); };
  }
  bool has(std::uint32_t code) const {
    return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.code == code; });
  }
};

TEST(Settings, ChooseTheMethodAndFallBackToTheEnvironment) {
  lumashuf::Settings settings;
  settings.set_text("OSENV.ZOV_RNG_METHOD", "MT64");
  EXPECT_EQ(Stream("", 42, 0, 0, settings).method(), "MT64");
  ASSERT_EQ(setenv("ZOV_RNG_METHOD", "xor128", 1), 0);
  lumashuf::Settings from_environment;
  EXPECT_EQ(Stream("", 42, 0, 0, from_environment).method(), "XOR128");
  from_environment.read_environment(false);
  EXPECT_EQ(Stream("", 42, 0, 0, from_environment).method(), "MTHYBRID");
  ASSERT_EQ(setenv("ZOV_RNG_METHOD", "NOSUCH", 1), 0);
  try {
    Stream("", 42, 0, 0, lumashuf::Settings());
    ADD_FAILURE() << "a setting that names no method";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), kStatusMethodUnknown);
    EXPECT_NE(std::string(e.what()).find("): the setting OSENV.ZOV_RNG_METHOD holds 'NOSUCH', "
                                         "which is not a method name; the methods are "),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Stream("", 42, 0, 0, settings).method(), "MT64");  // the store comes first
  unsetenv("ZOV_RNG_METHOD");
  // The debug seed stands in for every automatic seed.
  settings.set_real("hxbug.RNGSEED", 12345);
  EXPECT_EQ(Stream("MT32", 0, 0, 0, settings).seed(), 12345u);
  EXPECT_EQ(*settings.real("hxbug.RNGSEED"), 12345);
  EXPECT_FALSE(settings.integer("hxbug.RNGSEED"));
}

// A setting of the wrong type is not passed over in silence: the method
// setting stored as a number names no method, and a debug seed that no
// seed is taken from as it stands is warned about.
TEST(Settings, ASettingOfTheWrongTypeIsNotIgnored) {
  lumashuf::Settings settings;
  Collected seen;
  settings.on_message(seen.handler());
  settings.set_integer("OSENV.ZOV_RNG_METHOD", 5);
  try {
    Stream("", 42, 0, 0, settings);
    ADD_FAILURE() << "an integer method setting";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), kStatusMethodUnknown);
    EXPECT_NE(std::string(e.what()).find("): the setting OSENV.ZOV_RNG_METHOD holds the integer 5, "
                                         "not a method name; the methods are "),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(seen.messages.empty()) << seen.messages.front().text;
  settings.set_real("OSENV.ZOV_RNG_METHOD", 2.5);
  EXPECT_THROW(Stream("", 42, 0, 0, settings), lumashuf::Error);
  EXPECT_EQ(Stream("MT64", 42, 0, 0, settings).method(), "MT64");  // a name does not read it
  settings.set_text("OSENV.ZOV_RNG_METHOD", "");
  settings.set_real("hxbug.RNGSEED", std::numeric_limits<double>::infinity());
  Stream automatic("MT32", 0, 0, 0, settings);
  EXPECT_NE(automatic.seed(), 0u);
  ASSERT_EQ(seen.messages.size(), 1u);
  EXPECT_EQ(seen.messages[0].code, 0x8C7FE825u);
  EXPECT_EQ(seen.messages[0].severity, 3);
}

TEST(Settings, MessagesGoToTheHandlerAndBudgetsAreWrittenBack) {
  lumashuf::Settings settings;
  Collected seen;
  // The handler has to be in place before the stream is made, because the messages checked here
  // are sent by the constructor.
  settings.set_text("OSENV.ZOV_RNG_MESSAGES", "all").on_message(seen.handler());
  Stream s("FRY4X64", 42, 7, 0, settings);
  EXPECT_TRUE(seen.has(0x8C7FE851)) << "the method's descriptor filled";
  EXPECT_TRUE(seen.has(0x8C7FE82A)) << "the announcement with seed and key";
  for (const lumashuf::Message& m : seen.messages)
    if (m.code == 0x8C7FE82A) {
      EXPECT_NE(m.text.find("with the seed 42"), std::string::npos) << m.text;
    }
  // The test never sets this limit, so an integer found here was written by the library, already
  // below 100 after the notes it sent.
  const std::optional<std::int64_t> notes = settings.integer("OSENV.ZOV_RNG_NOTE_LIMIT");
  ASSERT_TRUE(notes);
  EXPECT_LT(*notes, 100);
  // A copy of the settings is the same store.
  lumashuf::Settings same = settings;
  same.set_integer("OSENV.ZOV_RNG_NOTE_LIMIT", 0);
  // Drops the messages of the first stream, so that whatever is found below came after the limit
  // was 0.
  seen.messages.clear();
  Stream("MT64", 1, 0, 0, settings);
  EXPECT_TRUE(seen.messages.empty()) << seen.messages.front().text;
}

TEST(Settings, ErrorsReachStandardErrorByDefault) {
  lumashuf::Settings settings;
  Stream s("XOR128", 1, 0, 0, settings);
  testing::internal::CaptureStderr();
  EXPECT_THROW(s.advance(uint64_t{1} << 41), lumashuf::Error);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("lumashuf: ERROR: Advancing by 2199023255552 words was refused"),
            std::string::npos)
      << err;
}

TEST(Settings, WhatAHandlerThrowsComesOutOfTheCall) {
  // Not derived from any standard exception, so the checks pass only if the handler's own
  // exception comes through the library unchanged.
  struct Stop {};
  lumashuf::Settings settings;
  settings.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL").on_message([](const lumashuf::Message&) { throw Stop{}; });
  EXPECT_THROW(Stream("MT64", 1, 0, 0, settings), Stop);
  lumashuf::Settings dumps;
  dumps.on_message([](const lumashuf::Message& m) {
    // Throws for severity 0 alone, the severity of dump lines, so other messages would not stop
    // the stream from being made.
    if (m.severity == 0) throw Stop{};
  });
  Stream printed("XOR64", 1, 0, 0, dumps);
  EXPECT_THROW(printed.slots().print_state64(1), Stop);
  EXPECT_NO_THROW(printed.dump64());  // a dump's lines are returned, not sent
}

// --- Dumps and loads

TEST(State, DumpsAreTheLibrarysLines) {
  Stream s("XOR128", 1);
  const std::vector<std::byte> state = s.loadable_state();
  ASSERT_EQ(state.size(), 16u);
  std::uint64_t words[2];
  // Copied out because a byte buffer cannot be read through a uint64_t pointer without breaking
  // the aliasing rules.
  std::memcpy(words, state.data(), 16);
  char line[96];
  std::snprintf(line, sizeof line, "     0: %16llx    1: %16llx\n",
                static_cast<unsigned long long>(words[0]), static_cast<unsigned long long>(words[1]));
  EXPECT_EQ(s.dump64(), line);
  EXPECT_EQ(s.dump64(0), "        Further elements omitted.\n");
  EXPECT_EQ(Stream("MT64", 1).dump32(6).substr(0, 8), "     0: ");
  // The buffer is used again and now holds a one-word dump with its closing line; the handler's
  // messages are compared with it at the end.
  std::snprintf(line, sizeof line, "     0: %16llx\n        Further elements omitted.\n",
                static_cast<unsigned long long>(words[0]));
  EXPECT_EQ(s.dump64(1), line);
  // Through the slot the lines go to the handler, as severity 0.
  lumashuf::Settings settings;
  Collected seen;
  settings.on_message(seen.handler());
  Stream(s.method(), 1, 0, 0, settings).slots().print_state64(1);
  // Exactly two, the word and the closing line: making the stream sent this handler nothing.
  ASSERT_EQ(seen.messages.size(), 2u);
  EXPECT_EQ(seen.messages[0].severity, 0);
  // Messages carry no line breaks, while the dump text ends each line with one, so they are added
  // before comparing.
  EXPECT_EQ(seen.messages[0].text + "\n" + seen.messages[1].text + "\n", line);
}

TEST(State, LoadsWithTheLibrarysChecksAndResults) {
  Stream from("MT64", 1), to("MT64", 2);
  // Moves the source on, so the state loaded is one in mid-course and not that of a fresh seed.
  from.next64();
  EXPECT_EQ(to.load(from.loadable_state()), lumashuf::LoadResult::whole);
  EXPECT_EQ(to.loadable_state(), from.loadable_state());
  std::vector<std::byte> state = from.loadable_state();
  // One byte short of the 2496 that MT64 loads. The resize below then makes it too long, padded
  // with zeros, and the default mode refuses both.
  state.pop_back();
  EXPECT_THROW(to.load(state), std::invalid_argument);  // short
  state.resize(3000);
  EXPECT_THROW(to.load(state), std::invalid_argument);  // another method's
  // Fill mode accepts the 3000 bytes and still reports a whole load, since they cover the full
  // state.
  EXPECT_EQ(to.load(state, lumashuf::LoadMode::fill), lumashuf::LoadResult::whole);
  EXPECT_EQ(to.load({}), lumashuf::LoadResult::nothing);
  // These two methods refuse the same bytes even in fill mode, so the mode does not override every
  // check.
  EXPECT_THROW(Stream("XORGENS", 1).load(state, lumashuf::LoadMode::fill), std::invalid_argument);
  EXPECT_THROW(Stream("RANUNI", 1).load(state, lumashuf::LoadMode::fill), std::invalid_argument);

  // Three bytes into a 16-byte state, each way the loader knows.
  const std::byte three[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
  Stream x("XOR128", 1);
  const std::vector<std::byte> before = x.loadable_state();
  // Copy mode replaces the first three bytes and keeps the other thirteen as they were.
  EXPECT_EQ(x.load(three, lumashuf::LoadMode::copy), lumashuf::LoadResult::copied);
  std::vector<std::byte> want = before;
  std::copy(three, three + 3, want.begin());
  EXPECT_EQ(x.loadable_state(), want);
  EXPECT_EQ(x.load(three, lumashuf::LoadMode::replicate), lumashuf::LoadResult::replicated);
  // The three bytes repeat to the end of the state: byte 15 is three[15 % 3], the first one again.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(x.loadable_state()[i], three[i % 3]) << i;
  EXPECT_EQ(x.load(three, lumashuf::LoadMode::fill), lumashuf::LoadResult::filled);
  std::uint64_t words[2];
  std::memcpy(words, x.loadable_state().data(), 16);
  // The bytes 1, 2, 3 and then zeros read as 0x030201 on a little-endian machine, so fill mode
  // cleared the rest of the word that replicating had filled.
  EXPECT_EQ(words[0], 0x030201u);
  // The slot gives the loader's bare number and takes the mode as one, where Stream::load() has
  // enumerations.
  EXPECT_EQ(x.slots().load_state(three, 0), 4);
}

// A method whose recurrence can be stuck (all zeros for the xorshift
// family, the twisters and MH3; an even increment for PCG, never loaded)
// refuses bytes that would leave it so, with the library's status, and
// keeps its state; the methods for which such bytes are an ordinary state
// take them. The twisters' state is more than its bytes being zero: only
// the top bit of the first word of the vector counts, as the recurrence
// never reads the others.
TEST(State, LoadRefusesAStateTheMethodCannotDrawFrom) {
  constexpr std::uint32_t kStatusStateUnusable = 0x8C7FE830;
  struct Case {
    const char* method;
    bool refused;  // zeros over the whole loadable state
  };
  const Case cases[] = {
      {"XOR64", true},    {"XOR128", true},   {"XOR1024", true},  {"XOR4096", true},
      {"MH3", true},      {"MT64", true},     {"MT1998", true},   {"MT32", true},
      {"MTHYBRID", true}, {"FRY2X64", false}, {"FRY2X32", false}, {"FRY4X64", false},
      {"PCG64I", false},  {"PCG32I", false},  {"SUBKEY32", false}, {"SUBKEY64", false},
  };
  lumashuf::Settings settings;
  Collected seen;
  settings.on_message(seen.handler());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Stream s(c.method, 5, 0, 0, settings);
    s.next64();
    Stream same = s;
    const std::vector<std::byte> before = s.working_state();
    const std::vector<std::byte> zeros(s.loadable_state().size());
    for (const lumashuf::LoadMode mode :
         {lumashuf::LoadMode::exact, lumashuf::LoadMode::fill, lumashuf::LoadMode::replicate}) {
      const std::vector<std::byte> given(mode == lumashuf::LoadMode::exact ? zeros.size() : 1);
      if (!c.refused) {
        Stream taken = s;
        EXPECT_NO_THROW(taken.load(given, mode));
        continue;
      }
      try {
        s.load(given, mode);
        ADD_FAILURE() << "zeros were taken";
      } catch (const lumashuf::Error& e) {
        EXPECT_EQ(e.status(), kStatusStateUnusable);
        EXPECT_NE(std::string(e.what()).find(c.method), std::string::npos) << e.what();
      }
      EXPECT_EQ(s.working_state(), before);
    }
    EXPECT_EQ(s.next64(), same.next64()) << "the refused load changed the sequence";
  }
  EXPECT_TRUE(seen.has(0x8C7FE831));  // the library's error, naming the method


  // Bytes set only where the twisters' recurrence never looks: refused.
  for (const char* method : {"MT32", "MT64"}) {
    SCOPED_TRACE(method);
    Stream s(method, 5, 0, 0, settings);
    std::vector<std::byte> dead(s.loadable_state().size());
    dead[0] = std::byte{0xFF};  // the low bits of the first word
    EXPECT_THROW(s.load(dead), lumashuf::Error);
    dead[3] = std::byte{0x80};  // its top bit is read
    EXPECT_EQ(s.load(dead), lumashuf::LoadResult::whole);
  }
}

// A saved stream whose working state its method is stuck in (made so here
// through the raw state, as a caller that drives it can) is refused when
// restored, as a load refuses it; a working one is restored.
TEST(State, RestoreRefusesAStateTheMethodCannotDrawFrom) {
  constexpr std::uint32_t kStatusStateUnusable = 0x8C7FE830;
  lumashuf::Settings settings;
  Collected seen;
  settings.on_message(seen.handler());
  struct Case {
    const char* method;
    size_t from, to;  // the working state's bytes made zero
  };
  const Case cases[] = {{"XOR64", 0, 8},     {"XOR1024", 0, 128}, {"MH3", 0, 8},
                        {"MT32", 0, 2496},   {"MT64", 0, 2496},   {"PCG64I", 8, 16},
                        {"PCG32I", 4, 8},    {"XORGENS", 0, 512}, {"RANUNI", 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Stream s(c.method, 5, 0, 0, settings);
    EXPECT_NO_THROW(Stream::restore(s.save(), settings));
    auto* state = static_cast<std::byte*>(s.native().state);
    std::fill(state + c.from, state + c.to, std::byte{0});
    try {
      Stream::restore(s.save(), settings);
      ADD_FAILURE() << "a stuck state was restored";
    } catch (const lumashuf::Error& e) {
      EXPECT_EQ(e.status(), kStatusStateUnusable) << e.what();
    }
  }
}

// Every open-interval uniform stays inside (0, 1) after any load the
// package takes. SUBKEY is the one exception its rules give: with the key
// 0 (a stream made without one) it repeats the loaded value, and a value
// the rejecting uniforms reject makes them give up, u32_open_reject and
// u53_open_reject with 0.0 after 99 draws, u64_open_reject with 2^-64.
TEST(State, OpenUniformsStayInsideAfterEveryLoadTaken) {
  const Uniform open[] = {Uniform::uniform,         Uniform::u32_open_reject,
                          Uniform::u32_open_mid,    Uniform::u53_open_reject,
                          Uniform::u53_open_odd,    Uniform::u64_open_reject,
                          Uniform::u64_open_odd};
  lumashuf::Settings settings;
  Collected seen;
  settings.on_message(seen.handler());
  for (const lumashuf::MethodInfo& m : lumashuf::methods()) {
    if (m.state_bytes == 0) continue;
    for (const unsigned char fill : {0x00, 0xFF, 0x01}) {
      SCOPED_TRACE(m.name + " filled with " + std::to_string(fill));
      Stream s(m.name, 5, 0, 0, settings);
      const std::vector<std::byte> bytes(m.state_bytes, std::byte{fill});
      try {
        s.load(bytes);
      } catch (const lumashuf::Error&) {
        continue;  // refused: the stream keeps the state it had
      }
      const bool repeats_one_value = m.name.rfind("SUBKEY", 0) == 0;
      for (const Uniform slot : open) {
        const std::string_view name = lumashuf::name_of(slot);
        const bool filled = name == "uniform" ||
                            (name.substr(0, 3) == "u32" ? (m.flags & 0x800) : (m.flags & 0x1000));
        if (!filled) continue;
        for (int i = 0; i < 4; ++i) {
          const double u = s.uniform(slot);
          if (repeats_one_value && (u == 0.0 || u == 0x1p-64)) continue;
          EXPECT_TRUE(u > 0 && u < 1) << name << " gave " << u;
        }
      }
    }
  }
}

TEST(Slots, SeedAndKeyTheStateAsTheStreamDoes) {
  Stream reseeded("XOR64", 1);
  reseeded.next64();
  // Seeding twice gives the same result because it depends on the seed and not on the state before
  // it. Either call leaves the state as seed 5 does, with nothing left of the word drawn earlier.
  EXPECT_EQ(reseeded.slots().seed64(5), reseeded.slots().seed64(5));
  Stream fresh("XOR64", 5);
  EXPECT_EQ(reseeded.next64(), fresh.next64());
  EXPECT_EQ(reseeded.seed(), 1u);  // the stream's record is not the slots' business
  Stream keyed("MT1998", 4357, 31415926);
  Stream by_slots("MT1998", 4357);
  // Keying a state that is already seeded gives the same stream as passing the key to the
  // constructor.
  by_slots.slots().key32(31415926);
  EXPECT_EQ(keyed.next32(), by_slots.next32());
  Stream real("MT32", 1);
  EXPECT_EQ(real.slots().seed_real(0.75), real.slots().seed_real(0.75));
  // The seed 0.75 ends as 2147483647 through the slot too, as it does with Stream::from_real().
  EXPECT_EQ(real.next32(), Stream("MT32", 2147483647).next32());
}

}  // namespace
