// lumashuf::Stream::children: every method's way of giving children (the
// next counters, jumps of 2^64 words from the seed, or a refusal with its
// reason), children numbered from the stream as it was made, and the
// largest counter a method takes; spawn, which numbers children on and
// never hands one out twice, through copies and through save and restore,
// which keep the whole stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumashuf/random.hpp"

namespace {

using lumashuf::Stream;

// How a method answers children(): counter gives the streams at the next counters, jump gives
// streams set 2^64 words apart, and refused throws instead of returning any.
enum class Way { counter, jump, refused };

struct MethodChildren {
  const char* method;
  Way way;
  const char* reason = "";  // a part of a refusal's reason
};

// One row for each method the library lists, checked both ways: EveryMethod runs a case for each
// row, and EveryMethodSaysHowItsChildrenCome wants exactly one row for each listed method. The
// refusal texts are fragments, searched for inside the whole message.
const MethodChildren kEveryMethod[] = {
    {"MT1998", Way::counter},
    {"MT32", Way::counter},
    {"MTHYBRID", Way::counter},
    {"MT64", Way::counter},
    {"FRY2X64", Way::counter},
    {"FRY2X32", Way::counter},
    {"FRY4X64", Way::counter},
    {"SUBKEY32", Way::counter},
    {"SUBKEY64", Way::counter},
    {"XOR1024", Way::jump},
    {"XOR4096", Way::jump},
    {"XORGENS", Way::jump},
    {"PCG64I", Way::refused, "differ only in the congruence's increment and are correlated"},
    {"PCG32I", Way::refused, "give each task its own seed, or use FRY4X64"},
    {"XOR64", Way::refused, "its period of 2^64 - 1 words leaves no room"},
    {"XOR128", Way::refused, "no jump ahead (each child would step through every word before it) and"},
    {"MH3", Way::refused, "no jump ahead (each child would step through every word before it);"},
    {"RANUNI", Way::refused, "its period of 2^31 - 2 words"},
    {"RDRAND", Way::refused, "it repeats nothing, so its children could not be reproduced"},
};

// The stream is taken by value, so drawing the six words moves a copy and the caller's stream
// stays where it stood. Two streams are held to be equal when these words are.
std::vector<std::uint64_t> first_words(Stream s) {
  std::vector<std::uint64_t> words(6);
  s.fill(words);
  return words;
}

// A distance of 2^64 does not fit the 64-bit argument of advance, so each jump is made as two
// steps of 2^63: times = 3 makes six calls.
void jump(Stream& s, int times) {
  for (int i = 0; i < 2 * times; ++i) s.advance(std::uint64_t{1} << 63);
}

// The message a refusal carries: a lumashuf::Error, as every refusal is.
std::string refusal_of(const Stream& s, std::uint64_t first, std::size_t n) {
  try {
    s.children(first, n);
  } catch (const lumashuf::Error& e) {
    return e.what();
  }
  ADD_FAILURE() << s.method() << ": children(" << first << ", " << n << ") refused nothing";
  return {};
}

class EveryMethod : public ::testing::TestWithParam<MethodChildren> {};

TEST_P(EveryMethod, GivesChildrenItsOwnWay) {
  const MethodChildren& c = GetParam();
  const bool hardware = c.method == std::string("RDRAND");
  // Held in an optional because the stream is made inside the try block but used after it.
  std::optional<Stream> made;
  try {
    made.emplace(c.method, hardware ? 0 : 5);
  } catch (const lumashuf::Error&) {
    // Only RDRAND may fail to be made, since it depends on the processor; for any other method the
    // assertion turns the error into a failure instead of a skip.
    ASSERT_TRUE(hardware) << c.method;
    GTEST_SKIP() << "this processor has no RDRAND";
  }
  Stream& parent = *made;
  const std::uint64_t key = parent.info().takes_key() && c.way == Way::counter ? 3 : 0;
  // Remade at counter 10 so that child j is seen to be added to the parent's own counter:
  // children(2, 3) must stand at counters 12, 13 and 14, not at 2, 3 and 4.
  if (c.way == Way::counter) parent = Stream(c.method, 5, key, 10);
  parent.next64();  // children come from the stream as it was made, not where it stands
  switch (c.way) {
    case Way::counter: {
      const std::vector<Stream> children = parent.children(2, 3);
      ASSERT_EQ(children.size(), 3u);
      for (std::uint64_t j = 2; j < 5; ++j) {
        const Stream& child = children[j - 2];
        const Stream expected(c.method, 5, key, parent.counter() + j);
        EXPECT_EQ(child.seed(), 5u);
        EXPECT_EQ(child.key(), key);
        EXPECT_EQ(child.counter(), parent.counter() + j);
        EXPECT_EQ(first_words(child), first_words(expected)) << c.method << " child " << j;
      }
      break;
    }
    case Way::jump: {
      const std::vector<Stream> children = parent.children(2, 2);
      ASSERT_EQ(children.size(), 2u);
      for (int j = 2; j < 4; ++j) {
        // The expected stream starts from the seed, not from the parent, which has already drawn a
        // word. Child 2 is therefore two jumps from the seed and child 3 is three.
        Stream expected(c.method, 5);
        jump(expected, j);
        EXPECT_EQ(first_words(children[j - 2]), first_words(expected)) << c.method << " child " << j;
      }
      break;
    }
    case Way::refused: {
      // Asking for no children is refused as well, so a caller learns that the method cannot spawn
      // whatever the count.
      for (std::size_t n : {0, 2}) {
        const std::string what = refusal_of(parent, 1, n);
        EXPECT_EQ(what.rfind(std::string(c.method) + " does not spawn children: ", 0), 0u) << what;
        EXPECT_NE(what.find(c.reason), std::string::npos) << what;
      }
      // Returns rather than breaks: the checks after the switch hold only for methods that do give
      // children, and a refusing method would fail the first of them.
      return;
    }
  }
  // An empty request gives an empty vector, while child 0 is refused because children are numbered
  // from 1.
  EXPECT_TRUE(parent.children(7, 0).empty());
  EXPECT_NE(refusal_of(parent, 0, 1).find("child 0 of " + parent.method()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::ValuesIn(kEveryMethod),
                         [](const auto& p) { return std::string(p.param.method); });

lumashuf::ChildrenBy listed_way(Way way) {
  switch (way) {
    case Way::counter:
      return lumashuf::ChildrenBy::counter;
    case Way::jump:
      return lumashuf::ChildrenBy::jump;
    case Way::refused:
      break;
  }
  return lumashuf::ChildrenBy::refused;
}

// The table above is the one docs/distributed.md shows: a method's row
// here says what its record says.
TEST(Children, EveryMethodSaysHowItsChildrenCome) {
  for (const lumashuf::MethodInfo& m : lumashuf::methods()) {
    int rows = 0;
    for (const MethodChildren& c : kEveryMethod) {
      if (m.name != c.method) continue;
      ++rows;
      EXPECT_EQ(m.children, listed_way(c.way)) << m.name;
      EXPECT_NE(m.children_refusal.find(c.reason), std::string::npos) << m.name;
    }
    EXPECT_EQ(rows, 1) << m.name << " has no row in kEveryMethod";
  }
}

TEST(Children, AreNumberedOnFromTheFirstAndUseTheSeedInUse) {
  const Stream automatic("FRY4X64");
  // These are children 1, 2 and 3, and the next call gives children 3 and 4, so three[2] and
  // later[0] must be the same stream although they came from separate calls.
  const std::vector<Stream> three = automatic.children(1, 3);
  const std::vector<Stream> later = automatic.children(3, 2);
  EXPECT_EQ(three[0].seed(), automatic.seed());
  EXPECT_EQ(first_words(three[2]), first_words(later[0]));
  EXPECT_NE(first_words(later[0]), first_words(later[1]));

  const Stream jumper("XORGENS", 9);
  EXPECT_EQ(first_words(jumper.children(1, 3)[2]), first_words(jumper.children(3, 1)[0]));
}

// A parent at `counter` is asked for n children from `first`, so the last one needs counter +
// first + n - 1, which is the number held against the method's limit.
struct CounterLimit {
  const char* method;
  std::uint64_t counter, first;
  std::size_t n;
  const char* refusal;  // empty: the children are made
};

const CounterLimit kCounterLimits[] = {
    {"MT32", (std::uint64_t{1} << 32) - 3, 1, 2, ""},
    {"MT32", (std::uint64_t{1} << 32) - 2, 1, 2,
     "MT32 takes counters up to 4294967295; children up to counter 4294967296 are beyond it (1 "
     "can be made from child 1 on)"},
    {"SUBKEY32", 0, (std::uint64_t{1} << 21) - 1, 1, ""},
    {"SUBKEY32", 0, (std::uint64_t{1} << 21) - 1, 2,
     "SUBKEY32 takes counters up to 2097151; children up to counter 2097152 are beyond it (1 can "
     "be made from child 2097151 on)"},
    {"SUBKEY64", 1, 1, 2, ""},
    {"SUBKEY64", (std::uint64_t{1} << 43) - 1, 1, 1,
     "SUBKEY64 takes counters up to 8796093022207; children up to counter 8796093022208 are "
     "beyond it (0 can be made from child 1 on)"},
    {"FRY2X64", UINT64_MAX - 1, 1, 1, ""},
    {"FRY2X64", UINT64_MAX, UINT64_MAX, 2,
     "FRY2X64 takes counters up to 18446744073709551615; children up to counter "
     "36893488147419103231 are beyond it (0 can be made from child 18446744073709551615 on)"},
};

TEST(Children, CountersStayWithinWhatTheMethodTakes) {
  for (const CounterLimit& c : kCounterLimits) {
    const Stream parent(c.method, 1, 0, c.counter);
    if (*c.refusal) {
      // The whole message is compared, so a change of its wording in the library has to be made in
      // the table too.
      EXPECT_EQ(refusal_of(parent, c.first, c.n), c.refusal);
    } else {
      EXPECT_EQ(parent.children(c.first, c.n).size(), c.n) << c.method << " " << c.counter;
    }
  }
}

// More children than memory holds are refused before anything is made,
// with how many can be made at once.
TEST(Children, AskedForBeyondMemorySayHowManyCanBeMade) {
  const Stream jumper("XORGENS", 9);
  const std::string what = refusal_of(jumper, 1, (std::size_t{1} << 63) - 1);
  EXPECT_EQ(what.rfind("lumashuf::Stream::children: 9223372036854775807 streams of ", 0), 0u) << what;
  EXPECT_NE(what.find("more than a program's memory holds (at most "), std::string::npos) << what;
  EXPECT_NE(what.find(" at once); ask for fewer at a time"), std::string::npos) << what;
}

// --- spawn: the next children, each once

TEST(Spawn, NumbersChildrenOnAndChildrenDoNotSpawn) {
  Stream parent("FRY4X64", 5, 3, 10);
  const std::vector<Stream> first = parent.spawn(3);
  const std::vector<Stream> next = parent.spawn(2);
  EXPECT_EQ(parent.children_given(), 5u);
  EXPECT_EQ(parent.child_number(), 0u);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].counter(), 14u);
  EXPECT_EQ(next[1].child_number(), 5u);
  EXPECT_EQ(first_words(next[0]), first_words(parent.children(4, 1)[0]));
  EXPECT_TRUE(parent.spawn(0).empty());
  EXPECT_EQ(parent.children_given(), 5u);

  for (Stream child : {first[1], parent.children(2, 1)[0]}) {
    try {
      child.spawn(1);
      ADD_FAILURE() << "a child spawned";
    } catch (const lumashuf::Error& e) {
      EXPECT_NE(std::string(e.what()).find("is child 2 of another and does not spawn"),
                std::string::npos)
          << e.what();
    }
  }
  // A refusal hands out nothing and counts nothing.
  Stream refusing("PCG64I", 5);
  EXPECT_THROW(refusing.spawn(2), lumashuf::Error);
  EXPECT_EQ(refusing.children_given(), 0u);
}

TEST(Spawn, CopiesAndMovesGoOnFromTheCount) {
  Stream parent("XORGENS", 9);
  parent.spawn(2);
  Stream copy = parent;
  EXPECT_EQ(copy.children_given(), 2u);
  EXPECT_EQ(first_words(copy.spawn(1)[0]), first_words(parent.children(3, 1)[0]));
  Stream moved = std::move(parent);
  EXPECT_EQ(moved.children_given(), 2u);
  Stream assigned("MT32", 1);
  assigned = copy;
  EXPECT_EQ(assigned.children_given(), 3u);
  const Stream child = copy.spawn(1)[0];
  Stream child_copy = child;
  EXPECT_EQ(child_copy.child_number(), 4u);
  EXPECT_THROW(child_copy.spawn(1), lumashuf::Error);
}

// --- save and restore: the whole stream

std::vector<std::string> repeating_methods() {
  std::vector<std::string> names;
  for (const lumashuf::MethodInfo& m : lumashuf::methods())
    if (m.deterministic()) names.push_back(m.name);
  return names;
}

class Saved : public ::testing::TestWithParam<std::string> {};

// A restored stream goes on where the saved one stood (words drawn ahead
// included), with its numbers, its count of children and its mark.
TEST_P(Saved, RestoresTheWholeStream) {
  const lumashuf::MethodInfo info = *lumashuf::find_method(GetParam());
  Stream s(info.name, 77, info.takes_key() ? 2 : 0, info.counter_bits > 0 ? 6 : 0);
  s.next64();
  s.next32();
  s.next64();  // the rest of a run drawn ahead stays to be given
  if (info.children != lumashuf::ChildrenBy::refused) s.spawn(2);
  const std::vector<std::byte> bytes = s.save();
  Stream restored = Stream::restore(bytes);
  EXPECT_EQ(restored.method(), s.method());
  EXPECT_EQ(restored.seed(), s.seed());
  EXPECT_EQ(restored.key(), s.key());
  EXPECT_EQ(restored.counter(), s.counter());
  EXPECT_EQ(restored.end_value(), s.end_value());
  EXPECT_EQ(restored.children_given(), s.children_given());
  EXPECT_EQ(restored.save(), bytes);
  EXPECT_EQ(first_words(restored), first_words(s));
  EXPECT_EQ(restored.next32(), s.next32());
  if (info.children != lumashuf::ChildrenBy::refused) {
    EXPECT_EQ(first_words(restored.spawn(1)[0]), first_words(s.spawn(1)[0]));
    const Stream child = Stream::restore(s.children(1, 1)[0].save());
    EXPECT_EQ(child.child_number(), 1u);
    EXPECT_THROW(Stream(child).spawn(1), lumashuf::Error);
  }
}

// Restored in place, a stream keeps its memory (a caller that drives its
// state directly follows) and is what restore() would make of the bytes.
TEST_P(Saved, RestoresInPlace) {
  const lumashuf::MethodInfo info = *lumashuf::find_method(GetParam());
  Stream s(info.name, 78, info.takes_key() ? 2 : 0);
  s.next64();  // words drawn ahead, for the restore to drop
  if (info.children != lumashuf::ChildrenBy::refused) s.spawn(3);
  const std::vector<std::byte> bytes = s.save();
  Stream target(info.name, 5);
  target.next64();
  void* const state = target.native().state;
  target.restore_in_place(bytes);
  EXPECT_EQ(target.native().state, state);
  EXPECT_EQ(target.save(), bytes);
  EXPECT_EQ(target.seed(), s.seed());
  EXPECT_EQ(target.children_given(), s.children_given());
  const lumashuf::NativeDraws draws = target.native();
  EXPECT_EQ(draws.next64(draws.state), s.next64());
  EXPECT_EQ(first_words(target), first_words(s));
}

INSTANTIATE_TEST_SUITE_P(Methods, Saved, ::testing::ValuesIn(repeating_methods()),
                         [](const auto& p) { return p.param; });

// Bytes save() did not make are refused, whichever byte was changed, and
// however many were cut.
TEST(Restore, RefusesBytesSaveDidNotMake) {
  const std::vector<std::byte> bytes = Stream("XOR64", 3).save();
  auto refused = [](std::span<const std::byte> given) {
    try {
      Stream::restore(given);
    } catch (const lumashuf::Error& e) {
      EXPECT_EQ(e.status(), 0x8C7FE80Eu);
      EXPECT_EQ(std::string(e.what()).rfind("lumashuf::Stream::restore: the bytes are not a "
                                            "stream save() made: ", 0), 0u) << e.what();
      return true;
    }
    return false;
  };
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::byte> changed = bytes;
    changed[at] ^= std::byte{0x10};
    EXPECT_TRUE(refused(changed)) << "byte " << at << " changed";
    EXPECT_TRUE(refused(std::span(bytes).first(at))) << "cut to " << at;
  }
  std::vector<std::byte> longer = bytes;
  longer.push_back(std::byte{0});
  EXPECT_TRUE(refused(longer));
  EXPECT_FALSE(refused(bytes));
}

// A save of another method, or bytes save() did not make, leave a stream
// restored in place as it was.
TEST(Restore, InPlaceRefusesAnotherMethodAndLeavesTheStream) {
  Stream s("MT32", 9);
  const std::vector<std::byte> before = s.save();
  EXPECT_THROW(s.restore_in_place(Stream("MT64", 9).save()), std::invalid_argument);
  std::vector<std::byte> changed = Stream("MT32", 10).save();
  changed[40] ^= std::byte{1};
  EXPECT_THROW(s.restore_in_place(changed), std::invalid_argument);
  EXPECT_EQ(s.save(), before);
}

// A 32-bit method's debug seed may be negative, its seed in use the 64-bit
// two's complement; it is kept as it was.
TEST(Restore, KeepsASeedOfAnyWidth) {
  lumashuf::Settings settings;
  settings.set_real("hxbug.RNGSEED", -5);
  Stream s("MT32", 0, 0, 0, settings);
  ASSERT_GT(s.seed(), 0xFFFFFFFFu);
  const Stream restored = Stream::restore(s.save(), settings);
  EXPECT_EQ(restored.seed(), s.seed());
  EXPECT_EQ(first_words(restored), first_words(s));
}

}  // namespace
