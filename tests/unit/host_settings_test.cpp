// A host's "OSENV." settings are its process environment's variables, and
// what is stored under the name comes first: the rule of the name-value
// store both hosts in this tree share, through the store's own operations
// (for a store that fixes a name's type and one that replaces it) and
// through the library reading the reference host's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/catalogue.h"
#include "host/name_value_store.h"
#include "host/text_format.h"
#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/registry.h"
#include "interface/host_api.h"
#include "tests/support/host_fixture.h"

namespace {

using luma::host::NameValueStore;

constexpr char kVariable[] = "LUMASHUF_TEST_SETTING";
constexpr char16_t kName[] = u"OSENV.LUMASHUF_TEST_SETTING";

// The variable is set for one test and gone after it.
class Environment {
 public:
  Environment(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~Environment() { unsetenv(name_); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  const char* name_;
};

std::u16string text_of(const NameValueStore& store, std::u16string_view name, uint32_t* status) {
  char16_t buffer[64] = {};
  int64_t bytes = sizeof buffer;
  *status = store.get(name, HOST_VALUE_TEXT, buffer, &bytes);
  return *status == 0 ? std::u16string(buffer, static_cast<size_t>(bytes / 2)) : u"";
}

class StoreRule : public ::testing::TestWithParam<NameValueStore::Retyping> {};

TEST_P(StoreRule, AnOsenvNameTheStoreLacksIsTheEnvironmentsVariable) {
  const Environment set(kVariable, "\xC3\xA9t\xC3\xA9 5");  // "été 5" in UTF-8
  NameValueStore store(GetParam());
  uint32_t status = 0;
  EXPECT_TRUE(store.test(kName));
  EXPECT_EQ(text_of(store, kName, &status), u"\u00E9t\u00E9 5");
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(store.stored(kName)) << "the environment is read, never copied into the store";

  // The variable is a text: read as another type it answers as a stored
  // text of that name would.
  int64_t integer = 0;
  int64_t bytes = 8;
  const uint32_t wrong = GetParam() == NameValueStore::Retyping::kRefused
                             ? HOST_STATUS_WRONG_TYPE2
                             : HOST_STATUS_WRONG_TYPE;
  EXPECT_EQ(store.get(kName, HOST_VALUE_INTEGER, &integer, &bytes), wrong);

  // What is stored under the name comes first, of any type; erased, the
  // environment shows again.
  store.put_text(kName, u"explicit");
  EXPECT_EQ(text_of(store, kName, &status), u"explicit");
  store.erase(kName);
  EXPECT_EQ(text_of(store, kName, &status), u"\u00E9t\u00E9 5");
  const int64_t four = 4;
  EXPECT_EQ(store.set(kName, HOST_VALUE_INTEGER, &four, 8), 0u)
      << "a write creates the name: the environment's text is not the store's value";
  EXPECT_EQ(store.get(kName, HOST_VALUE_INTEGER, &integer, &bytes), 0u);
  EXPECT_EQ(integer, 4);
  store.erase(kName);

  store.read_environment(false);
  EXPECT_FALSE(store.test(kName));
  EXPECT_EQ(text_of(store, kName, &status), u"");
  EXPECT_EQ(status, HOST_STATUS_ABSENT);
}

TEST_P(StoreRule, OnlyAWholeVariableNameAfterTheExactPrefixIsRead) {
  const Environment set(kVariable, "B=1");
  NameValueStore store(GetParam());
  const std::u16string_view unread[] = {
      u"LUMASHUF_TEST_SETTING",          // no prefix
      u"osenv.LUMASHUF_TEST_SETTING",    // names are exact
      u"OSENV.",                         // no variable
      std::u16string_view(u"OSENV.LUMASHUF_TEST_SETTING\0X", 29),  // cut short by the NUL
      u"OSENV.LUMASHUF_TEST_SETTING=B",  // part of the variable's value
  };
  for (std::u16string_view name : unread) {
    uint32_t status = 0;
    EXPECT_FALSE(store.test(name)) << luma::host::to_utf8(name);
    text_of(store, name, &status);
    EXPECT_EQ(status, HOST_STATUS_ABSENT) << luma::host::to_utf8(name);
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, StoreRule,
                         ::testing::Values(NameValueStore::Retyping::kRefused,
                                           NameValueStore::Retyping::kReplaces),
                         [](const auto& param_info) {
                           return param_info.param == NameValueStore::Retyping::kRefused ? "reference"
                                                                                   : "standalone";
                         });

// The library reads the reference host's settings through the kernel's
// table, so the environment reaches every setting it reads.
class HostSettings : public luma::test::HostFixture {
 protected:
  std::string selected() {
    hxnrDescriptor d{};
    EXPECT_EQ(hxnrselect(nullptr, 0, &d, 0), 0u);
    return d.name;
  }
};

TEST_F(HostSettings, TheMethodSettingComesFromTheEnvironmentUnlessSet) {
  EXPECT_EQ(selected(), "MTHYBRID");
  const Environment set("ZOV_RNG_METHOD", "xorgens");
  EXPECT_EQ(selected(), "XORGENS");
  host.set_text("OSENV.ZOV_RNG_METHOD", "MT32");
  EXPECT_EQ(selected(), "MT32") << "an explicit setting overrides the environment";
  host.erase("OSENV.ZOV_RNG_METHOD");
  EXPECT_EQ(selected(), "XORGENS");
  host.read_environment(false);
  EXPECT_EQ(selected(), "MTHYBRID");
}

TEST_F(HostSettings, ABudgetFromTheEnvironmentIsCountedDownInTheStore) {
  const Environment set("ZOV_RNG_NOTE_LIMIT", "3");
  EXPECT_EQ(hxnrlimit(hxnr::kSettingNoteLimit, 0, 100), 2);
  EXPECT_EQ(hxnrlimit(hxnr::kSettingNoteLimit, 0, 100), 1);
  // The count lives in the store from the first message on, where it
  // shadows the variable.
  EXPECT_EQ(host.integer("OSENV.ZOV_RNG_NOTE_LIMIT"), 1);
}

TEST_F(HostSettings, AnUnknownKeywordFromTheEnvironmentIsReportedOnce) {
  const Environment set("ZOV_RNG_MESSAGES", "loud");
  EXPECT_EQ(hxnrlook(hxnr::kSettingMessages, 0, 7, hxnr::kThresholdKeywords), 7);
  EXPECT_EQ(host.message_codes(), std::vector<uint32_t>{0x8C7FE8C9});
  EXPECT_EQ(hxnrlook(hxnr::kSettingMessages, 0, 7, hxnr::kThresholdKeywords), 7);
  EXPECT_EQ(host.message_codes().size(), 1u) << "the erased setting hides the variable";
}

}  // namespace
