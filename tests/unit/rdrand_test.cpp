// RDRAND with the processor's instruction and with it hidden by the host:
// selection by its four names, streams that cannot repeat, slots that take
// no value and touch no state, and, without the instruction, the values of
// a zero draw from every slot without waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "hxnr/shared_slots.h"
#include "hxnr/stream.h"
#include "interface/host.h"
#include "interface/status.h"
#include "tests/support/installed_method.h"

namespace {

constexpr const char* kNames[] = {"RDRAND", "HARD", "HARDWARE", "TRNG"};

class Rdrand : public luma::test::MethodFixture {
 protected:
  // Whether the instruction is there to test with (the host shows what the
  // processor has); the tests that need it are skipped on one without it.
  static bool processor_has_rdrand() { return hxnr::hardware_available() != 0; }
  // The method's record of a failed draw, as the registry lists it.
  static bool marks_failure(const void* state) {
    return hxnr::find_method("RDRAND")->draws_failed(state);
  }
  static void clear_failure(void* state) { hxnr::find_method("RDRAND")->clear_draw_failure(state); }
  hxnrStream* stream(const char* name, uint64_t seed, uint64_t key) {
    hxnrStream* s = hxnrcreate(0, 0);
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    s->method_request = name;
    s->seed = seed;
    s->key = key;
    hxnrinit(s);
    return s;
  }
  // Each of the four names, by selection and through a stream, installs
  // `method` with `status`.
  void expect_every_name_installs(const char* method, uint32_t status) {
    for (const char* name : kNames) {
      SCOPED_TRACE(name);
      hxnrDescriptor selected{};
      host.clear_messages();
      EXPECT_EQ(hxnrselect(name, -1, &selected, 0), status);
      EXPECT_STREQ(selected.name, method);
      // A fallback is said at the default threshold, naming the request.
      if (status == hxnr::kStatusHardwareMissing) {
        ASSERT_EQ(host.messages().size(), 1u);
        EXPECT_EQ(host.messages()[0].code, hxnr::kMsgHardwareMissing);
        EXPECT_NE(host.messages()[0].text.find(std::string("'") + name + "'"), std::string::npos)
            << host.messages()[0].text;
      } else {
        EXPECT_TRUE(host.messages().empty());
      }
      hxnrStream* s = stream(name, 0, 0);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->status, status);
      EXPECT_STREQ(s->descriptor->name, method);
    }
  }
  hxnrDescriptor d = installed("RDRAND");
};

TEST_F(Rdrand, EveryNameInstallsTheHardwareMethod) {
  if (!processor_has_rdrand()) GTEST_SKIP() << "this processor has no RDRAND instruction";
  expect_every_name_installs("RDRAND", hxnr::kOk);
}

TEST_F(Rdrand, StreamsSeededAlikeDifferAndValuesChangeNothing) {
  if (!processor_has_rdrand()) GTEST_SKIP() << "this processor has no RDRAND instruction";
  auto draws = [&](hxnrStream* s) {
    std::vector<uint64_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(s->descriptor->next64(s->state));
    for (int i = 0; i < 8; ++i) out.push_back(s->descriptor->next32(s->state));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint64_t>(1e18 * s->uniform(s->state)));
    return out;
  };
  hxnrStream* a = stream("RDRAND", 0, 0);
  hxnrStream* b = stream("RDRAND", 0, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(draws(a), draws(b));

  // A seed or key is reported as not taken and kept in the record; nothing
  // reaches the state.
  hxnrStream* seeded = stream("RDRAND", 7, 0);
  ASSERT_NE(seeded, nullptr);
  EXPECT_EQ(seeded->status, hxnr::kStatusSeedNotTaken);
  EXPECT_EQ(seeded->seed, 7u);
  hxnrStream* keyed = stream("RDRAND", 0, 5);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->status, hxnr::kStatusKeyNotTaken);

  // Every value slot and every draw leaves the state area as it was.
  std::vector<unsigned char> state(64, 0x5A);
  const std::vector<unsigned char> before = state;
  void* p = state.data();
  const unsigned char bytes[16] = {1, 2, 3};
  EXPECT_EQ(d.seed32(p, 7), 0);
  EXPECT_EQ(d.seed64(p, 7), 0);
  EXPECT_EQ(d.seed_real(p, 7.0), 0);
  EXPECT_EQ(d.key32(p, 7), 0);
  EXPECT_EQ(d.key64(p, 7), 0);
  EXPECT_EQ(d.key_real(p, 7.0), 0);
  EXPECT_EQ(d.substream32(p, 7), 0);
  EXPECT_EQ(d.substream64(p, 7), 0);
  EXPECT_EQ(d.load_state(p, bytes, 16, 0), 0);
  EXPECT_EQ(d.load_state, &hxnr::load_state_ignored) << "not the refusing loader";
  d.next32(p);
  d.next64(p);
  d.uniform_full(p);
  EXPECT_EQ(state, before);
}

// With the instruction hidden the four names give the fallback and its
// status; the method's own descriptor, initialized directly, gives the
// value of a zero draw from every slot and returns.
TEST_F(Rdrand, HiddenInstructionGivesTheFallbackAndZeroDraws) {
  host.hide_rdrand(true);
  ASSERT_EQ(hxnr::hardware_available(), 0);
  expect_every_name_installs("MTHYBRID", hxnr::kStatusHardwareMissing);

  unsigned char state[8] = {};
  EXPECT_EQ(d.next32(state), 0u);
  EXPECT_EQ(d.next64(state), 0u);
  struct Row {
    const char* name;
    hxnrUniformSlot slot;
    double value;
  } rows[] = {
      {"u32_open_reject", d.u32_open_reject, 0.0},  // after its 99 draws
      {"u32_open_mid", d.u32_open_mid, 0x1p-33},
      {"u32_open_closed", d.u32_open_closed, 0x1p-32},
      {"u32_closed_open", d.u32_closed_open, 0.0},
      {"u32_closed", d.u32_closed, 0.0},
      {"u53_open_reject", d.u53_open_reject, 0.0},  // after its 99 draws
      {"u53_open_odd", d.u53_open_odd, 0x1p-53},
      {"u53_open_closed", d.u53_open_closed, 0x1p-53},
      {"u53_closed_open", d.u53_closed_open, 0.0},
      {"u53_closed", d.u53_closed, 0.0},
      // Unbounded as a rule; bounded here, with the smallest output's value.
      {"u64_open_reject", d.u64_open_reject, 0x1p-64},
      {"uniform", d.uniform, 0x1p-64},
      {"u64_open_odd", d.u64_open_odd, 0x1p-64},
      {"u64_open_closed", d.u64_open_closed, 0x1p-64},
      {"u64_closed_open", d.u64_closed_open, 0.0},
      {"u64_closed", d.u64_closed, 0.0},
      {"uniform_scaled", d.uniform_scaled, 0.0},
      {"uniform_full", d.uniform_full, 0.0},  // through its exponent range
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.slot, nullptr) << r.name;
    EXPECT_EQ(r.slot(state), r.value) << r.name;
  }
  EXPECT_EQ(d.uniform_native, nullptr);

  host.hide_rdrand(false);  // asked afresh
  if (processor_has_rdrand()) expect_every_name_installs("RDRAND", hxnr::kOk);
}

// The host's processor information, answered through the real host and counted.
int g_processor_queries = 0;
const KernelServices* g_kernel_counted = nullptr;
uint32_t counting_system_information(int64_t size, void* buffer, uint32_t selector) {
  if (selector == HOST_SYSINFO_PROCESSOR) ++g_processor_queries;
  return g_kernel_counted->system_information(size, buffer, selector);
}

// A draw that gets no number gives 0 and marks the state, and later draws
// give 0 without asking the host or the processor again: even the rejecting
// uniform, which would redraw a zero 65536 times, ends after one query.
// Clearing the mark (as the stream and the routines do) lets them try again.
TEST_F(Rdrand, FailedDrawMarksTheStateAndLaterDrawsDoNotTryAgain) {
  if (!processor_has_rdrand()) GTEST_SKIP() << "this processor has no RDRAND instruction";
  HostEnvironment env = *host.env();
  KernelServices kernel = *env.kernel;
  g_kernel_counted = env.kernel;
  kernel.system_information = counting_system_information;
  env.kernel = &kernel;
  lumashuf::bind_host(&env);

  unsigned char state[8] = {};
  d.next64(state);
  EXPECT_FALSE(marks_failure(state));
  host.hide_rdrand(true);
  g_processor_queries = 0;
  EXPECT_EQ(d.uniform(state), 0x1p-64);
  EXPECT_EQ(g_processor_queries, 1);
  EXPECT_TRUE(marks_failure(state));

  host.hide_rdrand(false);
  EXPECT_EQ(d.next64(state), 0u) << "the mark stays until it is cleared";
  EXPECT_EQ(d.next32(state), 0u);
  EXPECT_EQ(g_processor_queries, 1);
  clear_failure(state);
  uint64_t drawn = 0;
  for (int i = 0; i < 4; ++i) drawn |= d.next64(state);
  EXPECT_NE(drawn, 0u);
  EXPECT_FALSE(marks_failure(state));
  lumashuf::bind_host(host.env());
}

// The stream's checks: before a run of draws the mark is cleared and one
// draw tried; after it, any failure since is reported, with the method's
// error; other methods are never drawn from by the checks.
TEST_F(Rdrand, StreamChecksFindDrawsThatFailed) {
  hxnrStream* twister = stream("MT32", 5, 0);
  ASSERT_NE(twister, nullptr);
  const double next = [&] {
    hxnrStream* alike = stream("MT32", 5, 0);
    return alike->uniform(alike->state);
  }();
  EXPECT_EQ(hxnr::check_draws(twister), hxnr::kOk);
  EXPECT_EQ(hxnr::draws_status(twister), hxnr::kOk);
  EXPECT_EQ(twister->uniform(twister->state), next) << "the checks drew from the twister";
  if (!processor_has_rdrand()) GTEST_SKIP() << "this processor has no RDRAND instruction";

  hxnrStream* s = stream("RDRAND", 0, 0);
  ASSERT_NE(s, nullptr);
  host.clear_messages();
  EXPECT_EQ(hxnr::check_draws(s), hxnr::kOk);
  EXPECT_EQ(hxnr::draws_status(s), hxnr::kOk);
  host.hide_rdrand(true);
  EXPECT_EQ(hxnr::draws_status(s), hxnr::kOk) << "nothing was drawn since";
  s->uniform(s->state);
  EXPECT_EQ(hxnr::draws_status(s), hxnr::kStatusDrawsFailed);
  EXPECT_EQ(hxnr::check_draws(s), hxnr::kStatusDrawsFailed);
  ASSERT_EQ(host.message_codes(), std::vector<uint32_t>(2, hxnr::kMsgDrawsFailed));
  EXPECT_EQ(host.messages()[0].severity, hxnr::kSeverityError);
  EXPECT_NE(host.messages()[0].text.find("RDRAND"), std::string::npos);
  host.hide_rdrand(false);
  EXPECT_EQ(hxnr::check_draws(s), hxnr::kOk);
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_FALSE(marks_failure(s->state)) << "initialising clears the mark";
}

// The one word of state is the mark of a failed draw: the dumps show it
// as every method's show its working state.
TEST_F(Rdrand, DumpsShowTheFailureMark) {
  EXPECT_EQ(d.state_size(), 8);
  unsigned char state[8] = {};
  host.clear_messages();
  d.print_state32(state, 4);
  d.print_state64(state, 4);
  ASSERT_EQ(host.messages().size(), 2u);
  EXPECT_EQ(host.messages()[0].text, "     0:        0    1:        0");
  EXPECT_EQ(host.messages()[1].text, "     0:                0");
}

}  // namespace
