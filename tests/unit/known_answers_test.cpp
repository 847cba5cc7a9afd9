// Every method's known answers, from the files of tests/data/known_answers/:
// one case a line,
//   method seed key counter slot expected...
// the method chosen by any name the registry accepts and seeded, keyed and
// given its counter through a stream, as every caller does; the slot is
// next32 or next64 (expected words, decimal or 0x hex), a uniform slot's
// name, or "stream" for the stream's own uniform (expected doubles, exact,
// best written in hexadecimal). A method joins by adding its file, and
// every method whose sequences repeat must have one. The files are read
// when the tests run, one test per method over every line that names it,
// so that a file or a line added or changed is checked without building
// the tests again, and a line that names no method fails by its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/methods.h"
#include "hxnr/open_stream.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/data_file.h"
#include "tests/support/host_fixture.h"

namespace {

using luma::test::DataLine;

std::vector<DataLine> known_answers() {
  return luma::test::read_data_folder(LUMASHUF_TEST_DATA "/known_answers");
}

std::vector<std::string> every_method() {
  std::vector<std::string> names;
  hxnr::for_each_method([&](const hxnr::MethodEntry& m) { names.push_back(m.name()); });
  return names;
}

const hxnr::MethodEntry* method_of(const DataLine& line) {
  return line.fields.empty() ? nullptr : hxnr::find_method(line.fields[0].c_str());
}

class KnownAnswers : public luma::test::HostFixture,
                     public ::testing::WithParamInterface<std::string> {
 protected:
  void check(const DataLine& line);
};

TEST_P(KnownAnswers, StreamReproducesThem) {
  for (const DataLine& line : known_answers()) {
    const hxnr::MethodEntry* method = method_of(line);
    if (!method || method->name() != GetParam()) continue;
    SCOPED_TRACE(line.where());
    check(line);
  }
}

// A line for no method would be checked against nothing.
TEST(KnownAnswerFiles, EveryLineNamesAMethod) {
  for (const DataLine& line : known_answers())
    EXPECT_NE(method_of(line), nullptr) << line.where() << " names no method of hxnr/methods.h";
}

void KnownAnswers::check(const DataLine& line) {
  ASSERT_GE(line.fields.size(), 6u) << "method seed key counter slot and values";
  const std::string& method = line.fields[0];
  const auto seed = luma::test::parse_unsigned(line.fields[1]);
  const auto key = luma::test::parse_unsigned(line.fields[2]);
  const auto counter = luma::test::parse_unsigned(line.fields[3]);
  const std::string& slot = line.fields[4];
  ASSERT_TRUE(seed && key && counter) << "seed, key and counter must be numbers";

  // A stream opened as every layer opens one. Some lines give numbers that
  // the layers refuse because the library cuts them (a seed above the
  // method's largest, counter bits that spill into the key's): they show
  // what the library makes of them, set on the stream's record directly.
  hxnrStream* s = hxnr::new_stream();
  ASSERT_NE(s, nullptr);
  hxnr::StreamRequest request;
  request.method = method.c_str();
  request.seed = *seed;
  request.key = *key;
  request.counter = *counter;
  hxnr::RequestRefusal refusal;
  const uint32_t opened = hxnr::open_stream(request, s, &refusal);
  if (opened == hxnr::kStatusValueRefused) {
    s->method_request = method.c_str();
    s->stream_flags &= ~hxnr::kStreamRequestWide;
    s->seed = *seed;
    s->key = *key;
    s->counter = *counter;
    ASSERT_EQ(hxnrinit(s), hxnr::kOk) << method << " was not installed as asked";
  } else {
    ASSERT_EQ(opened, hxnr::kOk) << refusal.text;
  }
  const hxnrDescriptor& d = *s->descriptor;

  hxnrUniformSlot uniform = nullptr;
  if (slot == "stream") {
    uniform = s->uniform;
  } else if (slot != "next32" && slot != "next64") {
    const hxnr::UniformSlotName* row = hxnr::find_uniform_slot(slot.c_str());
    ASSERT_NE(row, nullptr) << "no slot " << slot;
    uniform = d.*row->slot;
    ASSERT_NE(uniform, nullptr) << d.name << " does not fill " << slot;
  }
  for (size_t i = 5; i < line.fields.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i - 5));
    const std::string& field = line.fields[i];
    if (uniform) {
      const auto expected = luma::test::parse_real(field);
      ASSERT_TRUE(expected) << field;
      const double got = uniform(s->state);
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(*expected))
          << std::hexfloat << got << " != " << *expected;
    } else {
      const auto expected = luma::test::parse_unsigned(field);
      ASSERT_TRUE(expected) << field;
      const uint64_t got = slot == "next32" ? d.next32(s->state) : d.next64(s->state);
      ASSERT_EQ(got, *expected);
    }
  }
}

// A method whose sequences repeat joins with its file of known answers;
// without one it would be tested against nothing published.
TEST(KnownAnswerFiles, CoverEveryMethodWhoseSequencesRepeat) {
  const std::vector<DataLine> lines = known_answers();
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    if (!(method.row->flags & hxnr::kFlagDeterministic)) return;
    const bool covered = std::any_of(lines.begin(), lines.end(), [&](const DataLine& line) {
      return !line.fields.empty() && hxnr::find_method(line.fields[0].c_str()) == &method;
    });
    EXPECT_TRUE(covered) << method.name() << " has no line in tests/data/known_answers/";
  });
}

INSTANTIATE_TEST_SUITE_P(Methods, KnownAnswers, ::testing::ValuesIn(every_method()),
                         [](const auto& p) { return p.param; });

}  // namespace
