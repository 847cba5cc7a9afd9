// lumahost draw, stream and methods, run as a user runs them: the built
// command in a shell, its standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/data_file.h"

namespace {

using luma::test::lines;
using luma::test::Outcome;

Outcome shell(const std::string& line) { return luma::test::run_shell(line); }

TEST(LumahostDraw, Mt2002KnownOutputs) {
  // The 2002 twister's published first outputs for its reference seed.
  const Outcome r = shell("LUMAHOST draw --method MT2002 --seed 5489 --slot next32 --count 5");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"3499211612", "581869302", "3890346734",
                                                    "3586334585", "545404204"}));
}

TEST(LumahostDraw, HexSeedEqualsDecimal) {
  const Outcome dec = shell("LUMAHOST draw --method MT2002 --seed 5489 --slot next64 --count 3");
  const Outcome hex = shell("LUMAHOST draw --method mt2002 --seed 0x1571 --slot next64 --count 3");
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(dec.out, hex.out);
  EXPECT_EQ(lines(dec.out).size(), 3u);
}

TEST(LumahostDraw, DefaultUniformsAreReproducibleAndInside) {
  const Outcome a = shell("LUMAHOST draw --seed 77");
  const Outcome b = shell("LUMAHOST draw --seed 77");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const auto values = lines(a.out);
  ASSERT_EQ(values.size(), 10u);
  for (const std::string& v : values) {
    const double u = std::strtod(v.c_str(), nullptr);
    EXPECT_GT(u, 0.0) << v;
    EXPECT_LT(u, 1.0) << v;
  }
}

TEST(LumahostDraw, SlotsTheMethodLeavesEmptyAreRefused) {
  // A 32-bit method has no 53- or 64-bit conversions.
  for (const char* slot : {"u53_closed", "u64_open_reject", "uniform_full"}) {
    const Outcome r = shell(std::string("LUMAHOST draw --method MT1998 --seed 1 --slot ") + slot);
    EXPECT_EQ(r.status, 2) << slot;
    EXPECT_TRUE(r.out.empty()) << slot;
    EXPECT_NE(r.err.find(slot), std::string::npos) << r.err;
  }
  const Outcome filled = shell("LUMAHOST draw --method MT1998 --seed 1 --slot u32_closed --count 2");
  EXPECT_EQ(filled.status, 0) << filled.err;
  EXPECT_EQ(lines(filled.out).size(), 2u);
}

TEST(LumahostDraw, UsageErrors) {
  // A negative count or byte limit must not pass as 2^64 - 1, an endless run.
  for (const char* args : {"draw --slot nosuch", "draw --seed 12x", "draw --seed 0x",
                           "draw --key -1", "draw --seed 18446744073709551616",
                           "draw --real-seed abc", "draw --count -1", "draw --count ' -5'",
                           "stream --bytes -1"}) {
    // Through head, so that an endless run ends instead of hanging the test.
    const Outcome r = shell(std::string("bash -c \"LUMAHOST ") + args +
                            " | head -c 1000; exit \\${PIPESTATUS[0]}\"");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
  }
}

TEST(LumahostDraw, AStreamThatFailsDrawsNothing) {
  const Outcome r = shell("LUMAHOST draw --method NOSUCH --seed 3 --count 4");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("0x8C7FE80B"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("instead"), std::string::npos) << r.err;
}

// A real seed that does not become the seed in use is named, with the seed
// that is, whatever the library's message threshold.
// The stream is made with the requested method at once: no other method is
// installed before it (whose state it could inherit, and whose automatic
// seed it would wait for), and the subtract-key method without a key
// repeats its seed, as a new stream of it does.
TEST(LumahostDraw, TheRequestedMethodIsTheOnlyOneInstalled) {
  const Outcome r = shell(
      "LUMAHOST --set OSENV.ZOV_RNG_MESSAGES=ALL draw --method SUBKEY32 --seed 1 --slot next32 "
      "--count 3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(r.err.find("Mersenne"), std::string::npos) << r.err;
}

TEST(LumahostDraw, RealSeedThatIsNotTheSeedInUseIsWarnedAbout) {
  struct Case {
    const char* real_seed;
    const char* warning;  // what is said, "" for nothing
  } cases[] = {{"nan", "gives no seed, which asks for an automatic seed; the seed in use is "},
               {"inf", "gives no seed"},
               {"-5", "gives no seed"},
               {"-0", "gives no seed"},
               {"1e-400", "gives no seed"},
               {"0.75", "is not the seed in use, 2147483647\n"},
               {"5", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.real_seed);
    const Outcome run =
        shell(std::string("LUMAHOST draw --method MT1998 --count 1 --real-seed ") + c.real_seed);
    EXPECT_EQ(run.status, 0) << run.err;
    if (*c.warning)
      EXPECT_NE(run.err.find(std::string("lumahost: warning: the real seed ") + c.real_seed + " " +
                             c.warning),
                std::string::npos)
          << run.err;
    else
      EXPECT_EQ(run.err, "");
  }
}

// Parallel tasks' streams, one per key or counter, interleaved word by word.
TEST(LumahostStream, InterleavesTheStreamsOfEachKeyOrCounter) {
  for (const std::string what : {"key", "counter"}) {
    SCOPED_TRACE(what);
    const Outcome together = shell("LUMAHOST stream --method MT1998 --seed 5 --" + what +
                                   "s 3 --bytes 24 | od -An -tu4 -w4");
    ASSERT_EQ(together.status, 0) << together.err;
    std::vector<std::string> expected(6);
    for (int j = 1; j <= 3; ++j) {
      const Outcome one = shell("LUMAHOST stream --method MT1998 --seed 5 --" + what + " " +
                                std::to_string(j) + " --bytes 8 | od -An -tu4 -w4");
      ASSERT_EQ(one.status, 0) << one.err;
      const std::vector<std::string> words = luma::test::lines(one.out);
      ASSERT_EQ(words.size(), 2u);
      expected[j - 1] = words[0];
      expected[j + 2] = words[1];
    }
    EXPECT_EQ(luma::test::lines(together.out), expected);
  }
  EXPECT_EQ(shell("LUMAHOST stream --keys 2 --counters 2 --bytes 8").status, 2);
}

TEST(LumahostStream, ExactByteCountAndSameWordsAsDraw) {
  const Outcome count = shell("LUMAHOST stream --method MT2002 --seed 5489 --bytes 4096 | wc -c");
  ASSERT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(std::stoll(count.out), 4096);

  const Outcome odd = shell("LUMAHOST stream --method MT2002 --seed 5489 --bytes 4095 | wc -c");
  EXPECT_EQ(std::stoll(odd.out), 4095);

  const Outcome raw = shell("LUMAHOST stream --method MT2002 --seed 5489 --bytes 8 | od -An -tu4 -v");
  ASSERT_EQ(raw.status, 0) << raw.err;
  std::istringstream words(raw.out);
  uint64_t first = 0, second = 0;
  words >> first >> second;
  EXPECT_EQ(first, 3499211612u);
  EXPECT_EQ(second, 581869302u);
}

// --skip N gives the values after the first N words, for a 32-bit and a
// 64-bit method across a vector's regeneration, for interleaved streams
// each skipped alike, and refuses a method that repeats nothing.
TEST(LumahostDraw, SkipStartsAfterTheWordsSkipped) {
  for (const char* method : {"MT2002", "XOR1024"}) {
    SCOPED_TRACE(method);
    const std::string base = std::string("LUMAHOST draw --method ") + method + " --seed 9 ";
    const Outcome all = shell(base + "--slot next64 --count 1400");
    const Outcome tail = shell(base + "--slot next64 --count 50 --skip 1300");
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(tail.status, 0) << tail.err;
    // next64 of a 32-bit method takes two words a value.
    const size_t skipped_values = std::string(method) == "MT2002" ? 650 : 1300;
    const std::vector<std::string> values = lines(all.out);
    std::vector<std::string> expected;
    ASSERT_EQ(values.size(), 1400u);
    for (size_t i = skipped_values; i < skipped_values + 50; ++i) expected.push_back(values[i]);
    EXPECT_EQ(lines(tail.out), expected);
    const Outcome hex = shell(base + "--slot next64 --count 50 --skip 0x514");
    EXPECT_EQ(hex.out, tail.out);
  }
  const Outcome together = shell("LUMAHOST stream --method FRY4X64 --seed 5 --keys 2 --bytes 48 "
                                 "--skip 3 | od -An -tx8 -w8");
  const Outcome first = shell("LUMAHOST stream --method FRY4X64 --seed 5 --key 1 --bytes 48 | "
                              "od -An -tx8 -w8");
  ASSERT_EQ(together.status, 0) << together.err;
  const std::vector<std::string> words = lines(together.out), own = lines(first.out);
  ASSERT_EQ(words.size(), 6u);
  ASSERT_EQ(own.size(), 6u);
  EXPECT_EQ(words[0], own[3]);
  EXPECT_EQ(words[2], own[4]);

  const Outcome refused = shell("LUMAHOST draw --method RDRAND --count 2 --skip 1");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.empty());
  // Without the hardware generator the method itself is refused.
  if (refused.err.find("needs the processor's random-number instruction") == std::string::npos) {
    EXPECT_EQ(refused.err,
              "lumahost: --skip: RDRAND repeats no sequence, so its stream cannot be advanced "
              "(status 0x8C7FE811)\n");
  }
}

TEST(LumahostDraw, ClosedPipeEndsQuietly) {
  const Outcome r = shell(
      "bash -c \"LUMAHOST draw --count 100000000 --seed 1 | head -n 3 >/dev/null; "
      "echo \\${PIPESTATUS[0]}\"");
  EXPECT_EQ(r.out, "0\n") << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(LumahostStream, ClosedPipeEndsQuietly) {
  // No --bytes: the stream runs until its reader goes away.
  const Outcome r = shell(
      "bash -c \"LUMAHOST stream --method MT2002 --seed 1 | head -c 100000 >/dev/null; "
      "echo \\${PIPESTATUS[0]}\"");
  EXPECT_EQ(r.out, "0\n") << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(LumahostMethods, ListsEveryNameWithItsMethod) {
  const Outcome r = shell("LUMAHOST methods");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = lines(r.out);
  auto row_of = [&](const std::string& name) -> std::string {
    for (const std::string& row : rows)
      if (row.rfind(name + " ", 0) == 0) return row;
    return {};
  };
  EXPECT_NE(row_of("MT2002").find(" MT32 "), std::string::npos) << r.out;
  EXPECT_NE(row_of("MT1998").find("1998 32-bit Mersenne Twister"), std::string::npos) << r.out;
  EXPECT_NE(row_of("MTHYBRID").find("0x28AF"), std::string::npos) << r.out;
  // The methods not for new work say so after the table, each with why and
  // what to use instead, as its record gives it; the others have no note.
  const size_t notes = r.out.find("\nNot for new work:\n");
  ASSERT_NE(notes, std::string::npos) << r.out;
  auto note_of = [&](const std::string& method) {
    const size_t at = r.out.find("\n  " + method + " ", notes);
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('.', at) - at);
  };
  EXPECT_NE(note_of("XOR128").find("fails binary-rank tests after 16 MB"), std::string::npos);
  EXPECT_NE(note_of("XOR128").find("use XORGENS or PCG64I"), std::string::npos);
  EXPECT_NE(note_of("PCG32I").find("32 bits of state"), std::string::npos);
  EXPECT_EQ(note_of("MT32"), "");
  EXPECT_EQ(note_of("FRY4X64"), "");
}

// The listing runs each initializer itself, so the hardware names show
// their own method whatever the processor has.
TEST(LumahostMethods, ListsTheHardwareCongruentialAndSubtractKeyNames) {
  const Outcome r = shell("LUMAHOST methods");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = lines(r.out);
  struct Row {
    const char* name;
    const char* shows;
  } expected[] = {{"RDRAND", " RDRAND "},        {"HARD", " RDRAND "},
                  {"HARDWARE", " RDRAND "},      {"TRNG", " RDRAND "},
                  {"RANUNI", " 0x080A "},        {"RANUNI", "  (none)"},
                  {"SUBKEY32", "32-bit Subtract Key"},
                  {"SUBKEY64", "64-bit Subtract Key"}};
  for (const Row& e : expected) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& line) {
      return line.rfind(std::string(e.name) + " ", 0) == 0;
    });
    ASSERT_NE(row, rows.end()) << e.name << " not listed:\n" << r.out;
    EXPECT_NE(row->find(e.shows), std::string::npos) << *row;
  }
}

// Every integer known answer of every method, drawn as a user draws it and
// by whichever name the line selects its method with.
TEST(LumahostDraw, ReproducesEveryIntegerKnownAnswer) {
  int cases = 0;
  for (const auto& line : luma::test::read_data_folder(LUMASHUF_TEST_DATA "/known_answers")) {
    const auto& f = line.fields;
    if (f.size() < 6 || (f[4] != "next32" && f[4] != "next64")) continue;
    std::string key = " --key " + f[2], counter = " --counter " + f[3];
    const std::string rest = " --slot " + f[4] + " --count " + std::to_string(f.size() - 5);
    Outcome r = shell("LUMAHOST draw --method " + f[0] + " --seed " + f[1] + key + counter + rest);
    // A key or counter that the method ignores is refused; the answer is
    // then the one without it.
    // A counter that would spill into the key's bits is refused too: such
    // lines show what the library makes of it, which the tool never asks.
    if (r.status == 2 && r.err.find("takes counters below") != std::string::npos) continue;
    // So is a seed above the method's largest, which the library cuts.
    if (r.status == 2 && r.err.find("the largest seed of") != std::string::npos) continue;
    if (r.status == 2 && r.err.find("takes no counter") != std::string::npos) counter.clear();
    if (r.status == 2 && r.err.find("takes no key") != std::string::npos) key.clear();
    if (r.status == 2) {
      EXPECT_TRUE(r.out.empty());
      r = shell("LUMAHOST draw --method " + f[0] + " --seed " + f[1] + key + counter + rest);
    }
    ASSERT_EQ(r.status, 0) << line.where() << ": " << r.err;
    std::vector<std::string> expected;
    for (size_t i = 5; i < f.size(); ++i) {
      const auto value = luma::test::parse_unsigned(f[i]);
      ASSERT_TRUE(value) << line.where();
      expected.push_back(std::to_string(*value));
    }
    EXPECT_EQ(lines(r.out), expected) << line.where();
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

TEST(LumahostStream, WritesTheNativeWordsOfEachWidth) {
  struct Case {
    const char* args;
    const char* od;
    std::vector<uint64_t> words;
  } cases[] = {
      // The published first outputs of MT19937-64 for its reference seed.
      {"--method MT --seed 5489 --bytes 16", "-tu8",
       {14514284786278117030u, 4620546740167642908u}},
      {"--method THREEFRY2X32 --seed 1 --bytes 8", "-tu4", {2188077053u, 1842201275u}},
  };
  for (const Case& c : cases) {
    const Outcome r = shell(std::string("LUMAHOST stream ") + c.args + " | od -An -v " + c.od);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream text(r.out);
    std::vector<uint64_t> words;
    for (uint64_t w; text >> w;) words.push_back(w);
    EXPECT_EQ(words, c.words) << c.args;
  }
}


// Every row of the list shows its method's descriptor values as the one
// table of them holds them; the notes follow the table after a blank line.
TEST(LumahostMethods, ShowTheDescriptorValuesOfEveryMethod) {
  const Outcome r = shell("LUMAHOST methods");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto published = luma::test::read_data_file(LUMASHUF_TEST_DATA "/descriptors.txt");
  const auto rows = lines(r.out);
  ASSERT_GT(rows.size(), 1u);
  for (size_t i = 1; i < rows.size() && !rows[i].empty(); ++i) {
    const std::vector<std::string> shown = luma::test::split_fields(rows[i]);
    ASSERT_GE(shown.size(), 8u) << rows[i];
    const luma::test::DataLine* row = nullptr;
    for (const auto& line : published)
      if (!line.fields.empty() && line.fields[0] == shown[1]) row = &line;
    ASSERT_NE(row, nullptr) << rows[i];
    const auto& f = row->fields;
    for (size_t j = 0; j < 6; ++j)
      EXPECT_EQ(luma::test::parse_unsigned(shown[2 + j]), luma::test::parse_unsigned(f[1 + j]))
          << rows[i] << " column " << j;
    EXPECT_EQ(rows[i].substr(rows[i].size() - f[8].size()), f[8]) << rows[i];
  }
}

}  // namespace

// RANUNI's 31-bit values packed end to end, against the packing of its
// plain words done here; a 64-bit method has nothing to pack.
TEST(LumahostStream, Pack31LaysTheValuesEndToEnd) {
  const Outcome plain =
      shell("LUMAHOST stream --method RANUNI --seed 7 --bytes 400 | od -An -v -tu4");
  const Outcome packed =
      shell("LUMAHOST stream --method RANUNI --seed 7 --bytes 384 --pack31 | od -An -v -tu4");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(packed.status, 0) << packed.err;
  std::istringstream in(plain.out);
  std::vector<uint32_t> expected;
  uint64_t bits = 0;
  int held = 0;
  for (uint64_t value; in >> value;) {
    ASSERT_LT(value, 1u << 31);  // the top bit of every plain word is 0
    bits |= value << held;
    held += 31;
    if (held >= 32) {
      expected.push_back(static_cast<uint32_t>(bits));
      bits >>= 32;
      held -= 32;
    }
  }
  std::istringstream out(packed.out);
  std::vector<uint32_t> words;
  for (uint64_t w; out >> w;) words.push_back(static_cast<uint32_t>(w));
  ASSERT_EQ(words.size(), 96u);
  EXPECT_EQ(words, std::vector<uint32_t>(expected.begin(), expected.begin() + 96));

  const Outcome wide = shell("LUMAHOST stream --method XOR64 --seed 1 --bytes 8 --pack31");
  EXPECT_EQ(wide.status, 2);
  EXPECT_TRUE(wide.out.empty());
  EXPECT_NE(wide.err.find("--pack31"), std::string::npos) << wide.err;
}
