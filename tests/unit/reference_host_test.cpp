// The reference host's own contracts that the module's tests lean on: the
// name-value store's statuses and the message formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "host/catalogue.h"
#include "interface/host.h"
#include "tests/support/host_fixture.h"

namespace {

using luma::host::ReferenceHost;

// Calls the host's services as the module does, mostly through the function tables hanging off
// host.env() and partly through the lumashuf::host_message_ functions, then reads the effect back
// through accessors of the host object itself. A test typically prepares the host with a setter or
// a failure switch, makes the service call, and compares status, output arguments and recorded
// messages. The helpers below serve the name-value store, whose names are counted in char16_t
// units while its values are counted in bytes. Googletest builds a new fixture for each test, so
// members of the fixture do not carry over from one test to the next.
class ReferenceHostTest : public luma::test::HostFixture {
 protected:
  const HostNameValueOps& store() { return *host.env()->kernel->name_value; }
  // `bytes` goes both ways: the caller puts in the room in `buffer`, and the store writes back the
  // size of what it copied. It must therefore be set again before each call.
  uint32_t get(const char16_t* name, int32_t type, void* buffer, int64_t* bytes) {
    return store().get(name, static_cast<int64_t>(std::char_traits<char16_t>::length(name)), type,
                       buffer, bytes);
  }
  // The status comes back unchecked, so a test can expect a refusal as well as a success.
  uint32_t set(const char16_t* name, int32_t type, const void* value, int64_t bytes) {
    return store().set(name, static_cast<int64_t>(std::char_traits<char16_t>::length(name)), 1,
                       type, value, bytes, 0, 0);
  }
  // The empty case is handled apart because back() on an empty list is undefined. A missing
  // message then shows up as a failed comparison with "" instead of a crash.
  std::string last_message() {
    return host.messages().empty() ? std::string() : host.messages().back().text;
  }
};

TEST_F(ReferenceHostTest, StoreAnswersByStoredAndRequestedType) {
  host.set_real("R", 2.5);
  host.set_integer("I", -7);
  host.set_text("T", "abc");
  struct Case {
    const char16_t* name;
    int32_t type;
    uint32_t status;
  };
  // A stored type is not converted on reading: even the integer -7 is refused as a real, and 2.5
  // as an integer. An absent name has a status of its own, so a caller can tell "not set" from
  // "set with another type".
  const Case cases[] = {
      {u"R", HOST_VALUE_REAL, 0},
      {u"R", HOST_VALUE_INTEGER, HOST_STATUS_WRONG_TYPE2},
      {u"R", HOST_VALUE_TEXT, HOST_STATUS_WRONG_TYPE2},
      {u"I", HOST_VALUE_INTEGER, 0},
      {u"I", HOST_VALUE_REAL, HOST_STATUS_WRONG_TYPE2},
      {u"T", HOST_VALUE_TEXT, 0},
      {u"T", HOST_VALUE_REAL, HOST_STATUS_WRONG_TYPE2},
      {u"T", HOST_VALUE_INTEGER, HOST_STATUS_WRONG_TYPE2},
      {u"t", HOST_VALUE_TEXT, HOST_STATUS_ABSENT},  // names are exact
      {u"NONE", HOST_VALUE_REAL, HOST_STATUS_ABSENT},
  };
  for (const Case& c : cases) {
    // One buffer serves all types, hence the alignment for an 8-byte number. Its 16 bytes also
    // hold the longest text here, "abc", which takes 6 bytes as char16_t.
    alignas(8) char buffer[16] = {};
    int64_t bytes = sizeof buffer;
    EXPECT_EQ(get(c.name, c.type, buffer, &bytes), c.status)
        << static_cast<char>(c.name[0]) << " as type " << c.type;
  }
  // The loop compared statuses only; this read checks that the value and its size arrive too.
  double r = 0;
  int64_t bytes = 8;
  ASSERT_EQ(get(u"R", HOST_VALUE_REAL, &r, &bytes), 0u);
  EXPECT_EQ(r, 2.5);
  EXPECT_EQ(bytes, 8);
}

TEST_F(ReferenceHostTest, TextReadCopiesAtMostTheBytesAsked) {
  host.set_text("T", "abcdef");
  // The x filling makes untouched units visible. Room for 6 bytes takes three units, a, b and c,
  // and the fourth stays x, so no terminator is written behind the cut text. The cut is not
  // reported by the status, which is still 0.
  char16_t buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  int64_t bytes = 6;
  ASSERT_EQ(get(u"T", HOST_VALUE_TEXT, buffer, &bytes), 0u);
  EXPECT_EQ(bytes, 6);
  EXPECT_EQ(std::u16string(buffer, 4), u"abcx");
  // The first call left 6 here, so the room has to be given again. The full text is 6 units, 12
  // bytes, which shows that the size returned counts no terminator.
  bytes = sizeof buffer;
  ASSERT_EQ(get(u"T", HOST_VALUE_TEXT, buffer, &bytes), 0u);
  EXPECT_EQ(bytes, 12);
}

TEST_F(ReferenceHostTest, WritingAnotherTypeChangesNothing) {
  host.set_text("C", "5.000");
  const int64_t value = 4;
  // The type is fixed by what the name already holds: the integer is refused and the old text
  // stays readable.
  EXPECT_EQ(set(u"C", HOST_VALUE_INTEGER, &value, 8), HOST_STATUS_WRONG_TYPE2);
  EXPECT_EQ(host.text("C"), "5.000");
  // Writing a text of no bytes keeps the name with an empty value; it does not delete it, as the
  // test for existence just after shows.
  EXPECT_EQ(set(u"C", HOST_VALUE_TEXT, u"", 0), 0u);
  EXPECT_EQ(host.text("C"), "");
  EXPECT_TRUE(store().test(u"C", 1));
  // A name not yet in the store takes the type of its first write.
  EXPECT_EQ(set(u"N", HOST_VALUE_INTEGER, &value, 8), 0u);
  EXPECT_EQ(host.integer("N"), 4);
  EXPECT_FALSE(store().test(u"M", 1));
  // Here the type matches what N holds, but 3 bytes is not an integer's size, so the refusal has a
  // different status from the one for a wrong type.
  EXPECT_EQ(set(u"N", HOST_VALUE_INTEGER, &value, 3), luma::host::kHostStatusInvalid);
}

TEST_F(ReferenceHostTest, FormatterExpandsTheModulesConversions) {
  const char16_t wide[] = u"wide";
  // The star in %.*S takes its precision from the argument list, so 2 and then the wide text give
  // "wi". Widths pad on the left: 0xABC under %16llx becomes 13 blanks and "abc". INT64_MIN is
  // cast because a variadic argument must have exactly the type its conversion names, and int64_t
  // need not be long long.
  ASSERT_EQ(lumashuf::host_message_print(0,
                                         u"%hs|%s|%.*S|%lli|%llx|%16llx|%lld|%i|%3i|%x|%8x|%g|%20g|%%",
                                         "narrow", wide, 2, wide, -5LL, 255LL, 0xABCLL,
                                         static_cast<long long>(INT64_MIN), -3, 7, 0x1F, 0xFF,
                                         0.5, 1e100),
            0u);
  EXPECT_EQ(last_message(),
            "narrow|wide|wi|-5|ff|             abc|-9223372036854775808|-3|  7|1f|      ff|0.5|"
            "              1e+100|%");
}

TEST_F(ReferenceHostTest, SeverityPrefixesAndCatalogue) {
  struct Case {
    int severity;
    const char* prefix;
  };
  for (const Case& c : {Case{0, ""}, Case{1, "INFO: "}, Case{2, "NOTE: "}, Case{3, "WARNING: "},
                        Case{4, "ERROR: "}}) {
    lumashuf::host_message_print(c.severity, u"x");
    EXPECT_EQ(last_message(), std::string(c.prefix) + "x");
  }
  // A message by code takes its wording from the catalogue and its values from the arguments in
  // order. The last argument, 0, has no place in this text and leaves no trace in it.
  lumashuf::host_message_by_code(4, 0x8C7FEC0A, "RANDPERM", 1LL, 8LL, 3LL, 4LL, 0LL);
  EXPECT_EQ(host.message_codes().back(), 0x8C7FEC0Au);
  EXPECT_EQ(last_message(), "ERROR: RANDPERM: argument 1 has length 8, but argument 3 has length 4.");
  // A code without a catalogue entry still produces a message that shows the code in hexadecimal,
  // so it is not lost.
  lumashuf::host_message_by_code(2, 0x12345678);
  EXPECT_EQ(last_message(), "NOTE: Message 0x12345678.");
  EXPECT_EQ(ReferenceHost::catalogue_text(HOST_STATUS_ABSENT), "The name is not in the store.");

  // Format into a short buffer: cut to the length given, and said so.
  char16_t buffer[8];
  // This length is counted in char16_t units, unlike the byte counts of the store: 4 yields the
  // four units "The ". The buffer starts uninitialized, so the check reads no further than those.
  int64_t length = 4;
  EXPECT_EQ(lumashuf::host_message_format(HOST_STATUS_ABSENT, buffer, 8, &length),
            luma::host::kHostStatusTruncated);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::u16string(buffer, 4), u"The ");
}

TEST_F(ReferenceHostTest, MessagesWithoutTheMessageObjectAreSilent) {
  host.remove_message_object(true);
  // Printing still reports success, so callers need no special case. The message is dropped, not
  // held back: after the object returns, only "kept" is in the list.
  EXPECT_EQ(lumashuf::host_message_print(4, u"lost"), 0u);
  EXPECT_TRUE(host.messages().empty());
  host.remove_message_object(false);
  lumashuf::host_message_print(4, u"kept");
  EXPECT_EQ(host.messages().size(), 1u);
}

TEST_F(ReferenceHostTest, OptionServices) {
  const HostOptionOps& options = *host.env()->options;
  struct Case {
    const char* text;
    int32_t status;
    int32_t consumed;
    int32_t value;
    const char* logged;  // the conversion's warning, when what it read is not the whole word
  };
  // `consumed` counts the sign with the digits, so "-42" gives 3. Reading stops at a blank without
  // complaint, but at the x of "+7x" it logs a warning while the status stays 0. 2147483648 is one
  // above the largest value: all 10 characters are consumed and the result is held at INT32_MAX.
  // Leading blanks are not skipped, so " 5" begins with an empty word, which has no digits and is
  // not worth a warning.
  const Case cases[] = {
      {"12345 rest", 0, 5, 12345, ""},
      {"-42", 0, 3, -42, ""},
      {"+7x", 0, 2, 7, "WARNING: '+7x' cannot be read as a number; only its start '+7' was read.\n"},
      {"-2147483648", 0, 11, INT32_MIN, ""},
      {"2147483648", static_cast<int32_t>(luma::host::kHostStatusOverflow), 10, INT32_MAX,
       "WARNING: '2147483648' cannot be read as a number from -2147483648 to 2147483647.\n"},
      {"x1 y", static_cast<int32_t>(luma::host::kHostStatusNoDigits), 0, 0,
       "WARNING: 'x1' cannot be read as a number.\n"},
      {"-", static_cast<int32_t>(luma::host::kHostStatusNoDigits), 0, 0,
       "WARNING: '-' cannot be read as a number.\n"},
      {" 5", static_cast<int32_t>(luma::host::kHostStatusNoDigits), 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Clearing the log for each case lets the comparison below cover all that the conversion
    // wrote, including nothing at all.
    host.clear_log();
    // Both start at -1 so that the zeros expected for text without digits prove that the outputs
    // are written on failure too.
    int32_t consumed = -1, value = -1;
    EXPECT_EQ(options.text_to_integer(c.text, static_cast<int64_t>(std::strlen(c.text)), 0,
                                      &consumed, &value),
              c.status)
        << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(host.log(), c.logged) << c.text;
  }

  // INT64_MIN needs a sign and 19 digits, exactly the 20 characters of the field. That leaves no
  // room for a terminator, so the results are compared by length.
  char field[20];
  ASSERT_EQ(options.format_integer(field, 20, "%20lld", INT64_MIN), 0);
  EXPECT_EQ(std::string(field, 20), "-9223372036854775808");
  ASSERT_EQ(options.format_integer(field, 20, "%20lld", 42), 0);
  EXPECT_EQ(std::string(field, 20), std::string(18, ' ') + "42");
  EXPECT_NE(options.format_integer(field, 20, "%s", 42), 0) << "only integer formats are taken";

  host.set_option_text("rngseed=5");
  char text[16];
  // Room on the way in, length of the text on the way out; the string is built from that length
  // and does not rely on a terminator.
  int64_t length = sizeof text;
  ASSERT_EQ(options.option_text(nullptr, 4163, 0, 0, 0, text, &length, 0, host.task()), 0u);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "rngseed=5");

  int64_t cutoff = 0;
  host.set_year_cutoff(1950);
  ASSERT_EQ(options.option_value("YEARCUTOFF", 10, 0, 0, 0, &cutoff, 0, host.task()), 0u);
  EXPECT_EQ(cutoff, 1950);
  // The status set here is handed to the caller unchanged, which lets other tests imitate any
  // failure of this option.
  host.fail_year_cutoff(0x803FC099);
  EXPECT_EQ(options.option_value("YEARCUTOFF", 10, 0, 0, 0, &cutoff, 0, host.task()), 0x803FC099u);
}

TEST_F(ReferenceHostTest, LogAndVariablesAreReadableBack) {
  const HostLogOps& log = *host.env()->log;
  log.mode(nullptr, -1);
  // The 3 passed with the directive becomes the class of the line written next. It does not last:
  // the notice's line further down has class -1.
  log.directive("%*z", 3);
  log.mode(nullptr, 0);
  log.write(host.task(), "limit reached", 13);
  log.mode(nullptr, -1);
  log.notice(nullptr, 28, 1);
  log.mode(nullptr, 0);
  ASSERT_EQ(host.log_lines().size(), 2u);
  EXPECT_EQ(host.log_lines()[0].message_class, 3);
  EXPECT_EQ(host.log_lines()[0].text, "limit reached");
  EXPECT_EQ(host.log_lines()[1].message_class, -1);
  EXPECT_EQ(host.notices(), 1);
  EXPECT_NE(host.log().find("RNGSEED"), std::string::npos) << host.log();

  const HostVariableOps& vars = *host.env()->variables;
  HostVariableTable* table = vars.variable_table(host.task());
  // Names and values are passed with explicit lengths. The value is 20 characters, 18 blanks and
  // "42", and the blanks must survive the round trip.
  ASSERT_EQ(vars.set_character(table, "SYSRANDOM", 9, "                  42", 20, 'S', 0), 0u);
  ASSERT_EQ(vars.set_numeric(table, "syserr", 6, 1012, 'K', 0), 0u);
  EXPECT_EQ(host.character_variable("SYSRANDOM"), "                  42");
  EXPECT_EQ(host.variable_scope("SYSRANDOM"), 'S');
  EXPECT_EQ(host.numeric_variable("syserr"), 1012);
  EXPECT_EQ(host.variable_scope("syserr"), 'K');
  // The table fetched above belonged to the earlier task, so it is not used beyond this point. The
  // new task's module slot is null, so nothing the module kept for the earlier task is found
  // there.
  host.new_task();
  EXPECT_FALSE(host.character_variable("SYSRANDOM")) << "each task has its own variables";
  EXPECT_EQ(host.task()->slots[HOST_MODULE_SLOT], nullptr);
}

TEST_F(ReferenceHostTest, ScratchArenaReleasesToItsMark) {
  const HostRunOps& run = *host.env()->run;
  const uint64_t outer = run.scratch_mark();
  // Requests are rounded up to a multiple of 8: these 3 bytes move the mark by 8, and the 100
  // bytes below take 104. Releasing to a mark frees everything allocated after it and nothing
  // before it, so the inner mark leaves 8 bytes in use. The peak, 8 + 104 = 112, is not lowered by
  // releases.
  ASSERT_NE(run.scratch_allocate(3), nullptr);
  const uint64_t inner = run.scratch_mark();
  EXPECT_EQ(inner, outer + 8);
  auto* p = static_cast<unsigned char*>(run.scratch_allocate(100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[99], 0);
  EXPECT_EQ(host.scratch_in_use(), 8u + 104u);
  run.scratch_release(inner);
  EXPECT_EQ(host.scratch_in_use(), 8u);
  run.scratch_release(outer);
  EXPECT_EQ(host.scratch_in_use(), 0u);
  EXPECT_EQ(host.scratch_peak(), 112u);
}

TEST_F(ReferenceHostTest, FatalErrorEndsTheGuardedCallOnly) {
  bool after = false;
  EXPECT_FALSE(host.guarded([&] {
    // fatal_error does not return to its caller: the assignment after it is never reached, and
    // control comes back out of guarded(), which answers false.
    host.env()->run->fatal_error(1016, 3);
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_TRUE(host.fatal_raised());
  EXPECT_EQ(host.fatal_condition(), 1016);
  EXPECT_EQ(host.fatal_detail(), 3);
  // A guarded call that ends normally answers true and resets the raised flag, so the flag speaks
  // of the latest guarded call.
  EXPECT_TRUE(host.guarded([] {}));
  EXPECT_FALSE(host.fatal_raised());
}

TEST_F(ReferenceHostTest, AllocationFailsOnlyWhereAllowed) {
  const HostMemoryOps& memory = *host.env()->memory;
  // The two failures are used up by requests that may fail. The request marked as never failing is
  // served without consuming one, so the second failure is left for the value allocator, and its
  // next request succeeds.
  host.fail_next_allocations(2);
  EXPECT_NE(memory.allocate(host.env()->general_allocator, 16, HOST_ALLOC_NEVER_FAILS), nullptr);
  EXPECT_EQ(memory.allocate(host.env()->general_allocator, 16, HOST_ALLOC_MAY_FAIL), nullptr);
  HostValueAllocator* values = host.make_value_allocator();
  EXPECT_EQ(values->ops->allocate(values, 16, 0), nullptr);
  void* p = values->ops->allocate(values, 16, 0);
  ASSERT_NE(p, nullptr);
  values->ops->release(values, p);
  // The refused request is not counted, so allocations and releases can be compared directly to
  // find a leak.
  EXPECT_EQ(host.value_allocations(values), 1);
  EXPECT_EQ(host.value_releases(values), 1);
  auto* zeroed = static_cast<unsigned char*>(
      memory.allocate(host.task()->allocator, 64, HOST_ALLOC_MAY_FAIL));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
}

// The sweeps' switches: only the k-th fallible request fails, once; memory
// that must not fail is not counted; the scratch arena joins only when
// allowed to fail; the books say which blocks the host still holds.
TEST_F(ReferenceHostTest, TheKthFallibleAllocationFailsOnce) {
  const HostMemoryOps& memory = *host.env()->memory;
  const HostRunOps& run = *host.env()->run;
  HostAllocator* general = host.env()->general_allocator;
  HostValueAllocator* values = host.make_value_allocator();
  // Both books are read as differences from here, because the host may already hold blocks and
  // have counted requests before this point.
  const size_t blocks = host.live_blocks();
  const int64_t before = host.fallible_requests();

  host.fail_allocation(3);
  void* first = memory.allocate(general, 8, HOST_ALLOC_MAY_FAIL);
  EXPECT_NE(memory.allocate(general, 8, HOST_ALLOC_NEVER_FAILS), nullptr);
  EXPECT_NE(run.scratch_allocate(8), nullptr);  // the arena is not counted yet
  void* second = values->ops->allocate(values, 8, 0);
  // The third fallible request: `first` and `second` were the other two, from two different
  // allocators that share one count. The next one succeeds, and the total becomes 4 because the
  // failed request is counted as well.
  EXPECT_EQ(values->ops->allocate(values, 8, 0), nullptr);
  EXPECT_NE(memory.allocate(general, 8, HOST_ALLOC_MAY_FAIL), nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(host.fallible_requests() - before, 4);

  host.scratch_may_fail(true);
  // Counting starts anew with each call, so 1 means the very next fallible request, whatever was
  // asked before. With the switch above, that is now the scratch request.
  host.fail_allocation(1);
  EXPECT_EQ(run.scratch_allocate(8), nullptr);
  EXPECT_NE(run.scratch_allocate(8), nullptr);
  run.scratch_release(0);

  // The four are `first`, the block that could not fail, `second` and the last general one. Failed
  // requests and scratch memory add none.
  EXPECT_EQ(host.live_blocks() - blocks, 4u);
  EXPECT_TRUE(host.owns(second));
  values->ops->release(values, second);
  EXPECT_FALSE(host.owns(second));
  EXPECT_EQ(host.live_blocks() - blocks, 3u);
}

TEST_F(ReferenceHostTest, TranscodingRoundTripsAndNeverCutsACharacter) {
  const KernelServices& kernel = *host.env()->kernel;
  const char* text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, e-acute, an emoji (surrogate pair)
  char16_t wide[8];
  int64_t bytes = 0;
  // The 7 bytes are characters of 1, 2 and 4 bytes. They become 1 + 1 + 2 units, which makes the 8
  // bytes expected.
  ASSERT_EQ(kernel.to_wide_text(text, 7, wide, sizeof wide, &bytes, 0), 0u);
  EXPECT_EQ(bytes, 8);
  char back[16];
  int64_t length = 0;
  char state[64] = {};
  ASSERT_EQ(host.env()->text->to_host_text(wide, bytes, back, sizeof back, &length, state), 0u);
  EXPECT_EQ(std::string(back, static_cast<size_t>(length)), text);
  EXPECT_EQ(host.env()->text->to_host_text(wide, bytes, back, 5, &length, state),
            luma::host::kHostStatusTruncated);
  EXPECT_EQ(length, 3) << "the emoji's four bytes do not fit after a and e-acute";
  EXPECT_EQ(kernel.wide_upper(0xE9, 1), 0xC9u);
  EXPECT_EQ(kernel.wide_upper('q', 1), static_cast<uint32_t>('Q'));
}

TEST_F(ReferenceHostTest, ProcessorBlockFollowsHideRdrand) {
  uint64_t table[HOST_PROCESSOR_TABLE_ENTRIES] = {};
  // Asks the host anew on every call, so a change of the switch is seen. The table entry holds the
  // block's address as a number, and memcpy reads the words without assuming alignment. `first`
  // starts at 1 so that the expected 0 can only have come from the block.
  auto features = [&] {
    EXPECT_EQ(host.env()->kernel->system_information(16, table, HOST_SYSINFO_PROCESSOR), 0u);
    const auto* block = reinterpret_cast<const unsigned char*>(table[HOST_PROCESSOR_BLOCK_ENTRY]);
    uint32_t first = 1, ecx = 0;
    std::memcpy(&first, block, 4);
    std::memcpy(&ecx, block + HOST_PROCESSOR_BLOCK_FEATURES, 4);
    EXPECT_EQ(first, 0u);
    return ecx;
  };
  // Run without the switch only for the checks inside; the feature bit itself depends on the
  // processor and is not tested here. Bit 30 of this word is the one that announces RDRAND.
  features();
  host.hide_rdrand(true);
  EXPECT_EQ(features() & (1u << 30), 0u);

  double clock[2];
  // With the clock frozen, two readings must agree to the last bit, which is why the doubles are
  // compared for equality.
  host.freeze_clock(true);
  ASSERT_EQ(host.env()->kernel->system_information(16, clock, HOST_SYSINFO_CLOCK), 0u);
  const double frozen = clock[0] - clock[1];
  ASSERT_EQ(host.env()->kernel->system_information(16, clock, HOST_SYSINFO_CLOCK), 0u);
  EXPECT_EQ(clock[0] - clock[1], frozen);
  EXPECT_NE(host.env()->kernel->system_information(16, clock, 0x12345678), 0u);
}

}  // namespace

namespace {

// This test manages two hosts and the binding itself, so it does without the fixture. Messages go
// to whichever host is bound at the time: each host ends up with exactly one.
TEST(ReferenceHostLifetime, TheEarlierHostServesAgainWhenALaterOneEnds) {
  ReferenceHost outer;
  lumashuf::bind_host(outer.env());
  {
    ReferenceHost inner;
    lumashuf::bind_host(inner.env());
    lumashuf::host_message_print(0, u"inner");
    EXPECT_EQ(inner.messages().size(), 1u);
    // Must come before the closing brace: `inner` is destroyed there, and the binding would
    // otherwise still point at its environment.
    lumashuf::bind_host(outer.env());
  }
  lumashuf::host_message_print(0, u"outer");
  ASSERT_EQ(outer.messages().size(), 1u);
  EXPECT_EQ(outer.messages()[0].text, "outer");
  // For the same reason the binding is dropped before `outer` goes out of scope, so that no later
  // test starts with a dead host.
  lumashuf::bind_host(nullptr);
}

}  // namespace
