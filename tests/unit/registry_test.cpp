// Method selection through the real reference host: requests in 8-bit and
// UTF-16 text, blanks and case, the length rule, the user's setting read
// exactly as stored, the fallback and its statuses, and the guarantee that a
// descriptor never keeps remains of what it held before.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/methods.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/data_file.h"
#include "tests/support/host_fixture.h"
#include "tests/support/installed_method.h"

namespace {

constexpr uint64_t kEightBit = 0;
constexpr uint64_t kWide = hxnr::kStreamRequestWide;

class RegistryTest : public luma::test::HostFixture {
 protected:
  // A descriptor full of garbage, as if another method had left it.
  hxnrDescriptor dirty() {
    hxnrDescriptor d;
    std::memset(&d, 0xAB, sizeof d);
    return d;
  }
};

struct Case {
  const char* label;
  const char* request;            // null: no name at all
  int32_t length;                 // -1: NUL-terminated
  std::optional<const char*> setting;  // OSENV.ZOV_RNG_METHOD
  const char* installed;          // descriptor name afterwards
  uint32_t status;
  const char* shown = nullptr;    // the request as the fallback's warning quotes it
};

const Case kCases[] = {
    {"no name, no setting", nullptr, -1, std::nullopt, "MTHYBRID", hxnr::kOk},
    {"empty name, no setting", "", -1, std::nullopt, "MTHYBRID", hxnr::kOk},
    {"blank name falls to the setting", "   ", -1, "mt1998", "MT1998", hxnr::kOk},
    {"blank name, empty setting", "   ", -1, "", "MTHYBRID", hxnr::kOk},
    {"trimmed lower case", "  mt1998  ", -1, std::nullopt, "MT1998", hxnr::kOk},
    {"mixed case alias", "Mt2002", -1, std::nullopt, "MT32", hxnr::kOk},
    {"MT32 is the 2002 twister", "mt32", -1, std::nullopt, "MT32", hxnr::kOk},
    {"default by name", "MTHYBRID", -1, std::nullopt, "MTHYBRID", hxnr::kOk},
    {"a name wins over the setting", "MT1998", -1, "MT2002", "MT1998", hxnr::kOk},
    {"explicit length cuts the text", "MT1998junk", 6, std::nullopt, "MT1998", hxnr::kOk},
    {"leading blanks do not count toward 16", "          MT1998", -1, std::nullopt, "MT1998",
     hxnr::kOk},
    {"15 characters are compared", "MT1998XXXXXXXXX", -1, std::nullopt, "MTHYBRID",
     hxnr::kStatusMethodUnknown, "MT1998XXXXXXXXX"},
    {"16 characters are refused", "MT1998XXXXXXXXXX", -1, std::nullopt, "MTHYBRID",
     hxnr::kStatusMethodUnknown, "MT1998XXXXXXXXXX"},
    {"inner blank is part of the name", "MT 1998", -1, std::nullopt, "MTHYBRID",
     hxnr::kStatusMethodUnknown, "MT 1998"},
    {"prefix of a name", "MT199", -1, std::nullopt, "MTHYBRID", hxnr::kStatusMethodUnknown,
     "MT199"},
    {"first letter outside the groups", "A", -1, std::nullopt, "MTHYBRID",
     hxnr::kStatusMethodUnknown, "A"},
    {"lower-case first letter outside the groups", "zz", -1, std::nullopt, "MTHYBRID",
     hxnr::kStatusMethodUnknown, "zz"},
    {"a group letter without that name", "FRY9", -1, std::nullopt, "MTHYBRID",
     hxnr::kStatusMethodUnknown, "FRY9"},
    {"setting with a trailing blank is used as read", "   ", -1, "MTHYBRID ", "MTHYBRID",
     hxnr::kStatusMethodUnknown, "MTHYBRID "},
    {"setting with a leading blank is used as read", nullptr, -1, " MT1998", "MTHYBRID",
     hxnr::kStatusMethodUnknown, " MT1998"},
    {"long setting matches nothing", nullptr, -1, "MT1998         X", "MTHYBRID",
     hxnr::kStatusMethodUnknown, "MT1998        "},
    {"unknown setting", nullptr, -1, "NOSUCH", "MTHYBRID", hxnr::kStatusMethodUnknown,
     "NOSUCH"},
};

class SelectCases : public RegistryTest, public ::testing::WithParamInterface<Case> {};

// A request that cannot be met installs the fallback with a warning that
// shows at the default threshold, naming the request and the method
// installed; the default chosen because nothing was asked for is quiet.
TEST_P(SelectCases, InstallsAndReports) {
  const Case& c = GetParam();
  if (c.setting) host.set_text("OSENV.ZOV_RNG_METHOD", *c.setting);
  hxnrDescriptor d = dirty();
  EXPECT_EQ(hxnrselect(c.request, c.length, &d, kEightBit), c.status);
  EXPECT_STREQ(d.name, c.installed);
  if (!c.shown) {
    EXPECT_TRUE(host.messages().empty());
    return;
  }
  ASSERT_EQ(host.messages().size(), 1u);
  const luma::host::Message& m = host.messages()[0];
  EXPECT_EQ(m.code, hxnr::kMsgMethodUnknown);
  EXPECT_EQ(m.severity, hxnr::kSeverityWarning);
  EXPECT_EQ(m.text, std::string("WARNING: The random-number method '") + c.shown +
                        "' is not known; the method MTHYBRID was installed instead.");
}

INSTANTIATE_TEST_SUITE_P(Requests, SelectCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           std::string name;
                           for (const char* p = param_info.param.label; *p; ++p)
                             name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p
                                                                                          : '_');
                           return name;
                         });

struct WideCase {
  const char16_t* request;
  const char* installed;
  uint32_t status;
};

const WideCase kWideCases[] = {
    {u"mt1998", "MT1998", hxnr::kOk},
    {u"  Mt2002 ", "MT32", hxnr::kOk},
    // Letters that only look like the table's: they fold to other letters.
    {u"\u039CT1998", "MTHYBRID", hxnr::kStatusMethodUnknown},  // Greek capital mu
    {u"\uFF2DT1998", "MTHYBRID", hxnr::kStatusMethodUnknown},  // fullwidth M
    {u"MT1998\u00A0", "MTHYBRID", hxnr::kStatusMethodUnknown}, // no-break space is no blank
};

TEST_F(RegistryTest, WideRequestsAreCopiedUnchanged) {
  for (const WideCase& c : kWideCases) {
    hxnrDescriptor d = dirty();
    EXPECT_EQ(hxnrselect(c.request, -1, &d, kWide), c.status) << c.installed;
    EXPECT_STREQ(d.name, c.installed);
  }
}

TEST_F(RegistryTest, WideRequestReadAsEightBitMatchesNothing) {
  // The option bit alone decides the encoding: UTF-16 "MT1998" read as 8-bit
  // text is the single character 'M'.
  hxnrDescriptor d = dirty();
  EXPECT_EQ(hxnrselect(u"MT1998", -1, &d, kEightBit), hxnr::kStatusMethodUnknown);
  EXPECT_STREQ(d.name, "MTHYBRID");
}

// A host whose 8-bit conversion fails: the failure is reported with the
// host's own status, and selection goes on with what was converted.
constexpr uint32_t kConversionFailed = 0x803FC123;
int64_t g_convert_units = 0;  // how many units the failing converter still produces

uint32_t failing_to_wide_text(const char* text, int64_t length, HostWideChar* buffer,
                              int64_t capacity_bytes, int64_t* out_bytes, int32_t) {
  int64_t n = std::min({length, capacity_bytes / 2, g_convert_units});
  for (int64_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  *out_bytes = 2 * n;
  return kConversionFailed;
}

TEST_F(RegistryTest, ConversionFailureIsReportedAndSelectionGoesOn) {
  HostEnvironment env = *host.env();
  KernelServices kernel = *env.kernel;
  kernel.to_wide_text = failing_to_wide_text;
  env.kernel = &kernel;
  lumashuf::start_module(&env);

  g_convert_units = 100;
  hxnrDescriptor d = dirty();
  EXPECT_EQ(hxnrselect(" MT1998 ", -1, &d, kEightBit), hxnr::kOk);
  EXPECT_STREQ(d.name, "MT1998");
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].code, kConversionFailed);
  EXPECT_EQ(host.messages()[0].severity, 4);

  // Nothing converted: as if no name had been given.
  host.clear_messages();
  host.set_text("OSENV.ZOV_RNG_METHOD", "MT2002");
  g_convert_units = 0;
  EXPECT_EQ(hxnrselect("MT1998", -1, &d, kEightBit), hxnr::kOk);
  EXPECT_STREQ(d.name, "MT32");
  EXPECT_EQ(host.message_codes(), std::vector<uint32_t>{kConversionFailed});
}

// The length rule is applied before anything is converted or compared: a
// request of 15 characters reaches the host's conversion, one of 16 never
// does, whatever it would have matched.
int g_conversions = 0;

uint32_t counting_to_wide_text(const char* text, int64_t length, HostWideChar* buffer,
                               int64_t capacity_bytes, int64_t* out_bytes, int32_t) {
  ++g_conversions;
  int64_t n = std::min(length, capacity_bytes / 2);
  for (int64_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  *out_bytes = 2 * n;
  return 0;
}

TEST_F(RegistryTest, SixteenCharactersAreRefusedBeforeConversion) {
  HostEnvironment env = *host.env();
  KernelServices kernel = *env.kernel;
  kernel.to_wide_text = counting_to_wide_text;
  env.kernel = &kernel;
  lumashuf::start_module(&env);

  // Both are converted once: the 15 characters to be compared, the 16 only
  // to be shown in the warning, which names the request as given.
  const struct {
    const char* request;
    const char* shown;
  } cases[] = {
      {" MTHYBRIDXXXXXXX ", "'MTHYBRIDXXXXXXX'"},    // 15 after trimming
      {" MTHYBRIDXXXXXXXX ", "'MTHYBRIDXXXXXXXX'"},  // 16 after trimming
  };
  for (const auto& c : cases) {
    g_conversions = 0;
    host.clear_messages();
    hxnrDescriptor d = dirty();
    EXPECT_EQ(hxnrselect(c.request, -1, &d, kEightBit), hxnr::kStatusMethodUnknown) << c.request;
    EXPECT_EQ(g_conversions, 1) << c.request;
    EXPECT_STREQ(d.name, "MTHYBRID");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_NE(host.messages()[0].text.find(c.shown), std::string::npos) << host.messages()[0].text;
  }
}

TEST_F(RegistryTest, EightBitTextIsTheHostsEncoding) {
  hxnrDescriptor d = dirty();
  // UTF-8 Greek capital mu: one UTF-16 unit, not the letter M.
  EXPECT_EQ(hxnrselect("\xCE\x9CT1998", -1, &d, kEightBit), hxnr::kStatusMethodUnknown);
  EXPECT_STREQ(d.name, "MTHYBRID");
}

TEST_F(RegistryTest, WithoutDescriptorNothingHappens) {
  EXPECT_EQ(hxnrselect("NOSUCH", -1, nullptr, kEightBit), hxnr::kOk);
}

// Whatever the path, the descriptor afterwards equals a freshly initialized
// one byte for byte: nothing of the earlier contents, nor of the request
// written into wide_name, survives.
TEST_F(RegistryTest, InstallingLeavesNoRemains) {
  hxnrDescriptor clean{};
  luma::test::install("MTHYBRID", &clean);
  for (const char* request : {"mthybrid", "   ", "NOSUCHMETHOD", "MT1998XXXXXXXXXX", "A"}) {
    hxnrDescriptor d = dirty();
    hxnrselect(request, -1, &d, kEightBit);
    EXPECT_EQ(std::memcmp(&d, &clean, sizeof d), 0) << request;
  }
  hxnrDescriptor mt1998{};
  luma::test::install("MT1998", &mt1998);
  hxnrDescriptor d = dirty();
  hxnrselect("  MT1998", -1, &d, kEightBit);
  EXPECT_EQ(std::memcmp(&d, &mt1998, sizeof d), 0);
  EXPECT_EQ(std::u16string(d.wide_name), u"MT1998");
}

// Selection statuses are the stream's to keep; what selection issues is
// the warning, which only a threshold of NONE hides.
TEST_F(RegistryTest, StatusIsNotIssuedAsMessage) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  hxnrDescriptor d = dirty();
  EXPECT_EQ(hxnrselect("NOSUCH", -1, &d, kEightBit), hxnr::kStatusMethodUnknown);
  for (uint32_t code : host.message_codes()) EXPECT_NE(code, hxnr::kStatusMethodUnknown);
  const std::vector<uint32_t> codes = host.message_codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), hxnr::kMsgMethodUnknown), 1);

  host.set_text("OSENV.ZOV_RNG_MESSAGES", "NONE");
  host.clear_messages();
  EXPECT_EQ(hxnrselect("NOSUCH", -1, &d, kEightBit), hxnr::kStatusMethodUnknown);
  EXPECT_TRUE(host.messages().empty());
}

// A setting stored as a number names no method: the fallback installs the
// default with the warning that names the setting and what it holds, where
// the store's refusal of a text read would otherwise have been all.
TEST_F(RegistryTest, ASettingThatHoldsANumberIsWarnedAboutAsTheFallbackIs) {
  struct NumberCase {
    void (*store)(luma::host::ReferenceHost&);
    const char* text;
  } cases[] = {
      {[](luma::host::ReferenceHost& h) { h.set_integer("OSENV.ZOV_RNG_METHOD", 5); },
       "WARNING: The setting OSENV.ZOV_RNG_METHOD holds the integer 5, not the name of a "
       "random-number method; the method MTHYBRID was installed instead."},
      {[](luma::host::ReferenceHost& h) { h.set_real("OSENV.ZOV_RNG_METHOD", 2.5); },
       "WARNING: The setting OSENV.ZOV_RNG_METHOD holds the real number 2.5, not the name of a "
       "random-number method; the method MTHYBRID was installed instead."},
  };
  for (const NumberCase& c : cases) {
    c.store(host);
    host.clear_messages();
    hxnrDescriptor d = dirty();
    EXPECT_EQ(hxnrselect(nullptr, 0, &d, kEightBit), hxnr::kStatusMethodUnknown);
    EXPECT_STREQ(d.name, "MTHYBRID");
    ASSERT_EQ(host.messages().size(), 1u) << host.messages()[0].text;
    EXPECT_EQ(host.messages()[0].code, hxnr::kMsgMethodSettingNumber);
    EXPECT_EQ(host.messages()[0].text, c.text);
    // A name asked for does not read the setting at all.
    host.clear_messages();
    EXPECT_EQ(hxnrselect("MT64", -1, &d, kEightBit), hxnr::kOk);
    EXPECT_TRUE(host.messages().empty());
  }
}

// The setting is read afresh on every call without a name.
TEST_F(RegistryTest, SettingChangeAppliesToNextSelection) {
  hxnrDescriptor d = dirty();
  host.set_text("OSENV.ZOV_RNG_METHOD", "MT1998");
  hxnrselect(nullptr, 0, &d, kEightBit);
  EXPECT_STREQ(d.name, "MT1998");
  host.set_text("OSENV.ZOV_RNG_METHOD", "mt2002");
  hxnrselect(nullptr, 0, &d, kEightBit);
  EXPECT_STREQ(d.name, "MT32");
  host.erase("OSENV.ZOV_RNG_METHOD");
  hxnrselect(nullptr, 0, &d, kEightBit);
  EXPECT_STREQ(d.name, "MTHYBRID");
}

// The one list of families is the only place methods are registered.
// Every name in it is upper case, short enough to match, unlike every other
// name once case is folded, and installs the method it belongs to; every
// initializer fills exactly the values of its method's row, which listings
// show without running it.
TEST_F(RegistryTest, EveryNameOfTheListIsWellFormedUniqueAndInstallsItsMethod) {
  std::set<std::string> seen;
  int names = 0;
  hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry& method) {
    ++names;
    SCOPED_TRACE(std::string(name) + " of " + method.name());
    const std::string text = name;
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), static_cast<size_t>(hxnr::kMaxNameLength));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text[0])));
    for (char c : text) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(text).second) << "accepted twice";
    EXPECT_EQ(hxnr::find_method(name), &method);

    const std::u16string wide(text.begin(), text.end());
    hxnrDescriptor d = dirty();
    const uint32_t status = hxnrselect(wide.c_str(), -1, &d, kWide);
    // Only a method that needs what the processor lacks is refused.
    if (status == hxnr::kStatusHardwareMissing) {
      ASSERT_NE(method.available, nullptr);
      EXPECT_EQ(method.available(), 0);
      EXPECT_STREQ(d.name, hxnr::kDefaultMethod);
    } else {
      EXPECT_EQ(status, hxnr::kOk);
      EXPECT_STREQ(d.name, method.name());
    }
  });
  EXPECT_GT(names, 0);
  ASSERT_NE(hxnr::find_method(hxnr::kDefaultMethod), nullptr);
  EXPECT_EQ(hxnr::find_method(hxnr::kDefaultMethod)->available, nullptr)
      << "the default must run everywhere";
}

TEST_F(RegistryTest, EveryInitializerFillsItsRow) {
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    SCOPED_TRACE(method.name());
    const hxnr::MethodRow& row = *method.row;
    hxnrDescriptor d = dirty();
    method.initializer(&d);
    EXPECT_STREQ(d.name, row.name);
    EXPECT_STREQ(d.description, row.description);
    EXPECT_EQ(d.seed_bits, row.seed_bits);
    EXPECT_EQ(d.flags, row.flags);
    EXPECT_EQ(d.max_seed, row.max_seed);
    EXPECT_EQ(d.max_key, row.max_key);
    EXPECT_EQ(d.state_bytes, row.state_bytes);
    EXPECT_EQ(d.state_size(), row.working_bytes);
  });
}

// The published table of accepted names, from its data file: each row's
// name selects its method whatever its case and the blanks around a
// request, as 8-bit or UTF-16 text or from the setting (which is used as
// read, so blanks there match nothing). The hardware names give the
// hardware method where the processor has it, and the fallback with its
// status where it is hidden. A method the file does not know yet (one
// added since) is covered by the list's own test above; a further name of
// a method the file knows must be in the file too.
TEST_F(RegistryTest, EveryPublishedNameInstallsItsMethod) {
  const std::vector<luma::test::DataLine> table =
      luma::test::read_data_file(LUMASHUF_TEST_DATA "/method_names.txt");
  ASSERT_FALSE(table.empty());
  std::set<std::string> published_names, published_methods;
  for (const luma::test::DataLine& row : table) {
    ASSERT_EQ(row.fields.size(), 2u) << row.where() << ": a name and its method";
    published_names.insert(row.fields[0]);
    published_methods.insert(row.fields[1]);
  }
  hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry& method) {
    if (published_methods.count(method.name())) {
      EXPECT_TRUE(published_names.count(name))
          << name << " selects " << method.name() << " but has no row in method_names.txt";
    }
  });

  for (const luma::test::DataLine& row : table) {
    const std::string& name = row.fields[0];
    const std::string& method = row.fields[1];
    SCOPED_TRACE(row.where() + ": " + name + " " + method);
    const hxnr::MethodEntry* found = hxnr::find_method(name.c_str());
    ASSERT_NE(found, nullptr) << "no method is selected by " << name;
    EXPECT_EQ(std::string(found->name()), method);

    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool hardware = method == "RDRAND";
    for (bool hidden : {false, true}) {
      if (hardware && !hidden && !hxnr::hardware_available()) continue;  // no instruction here
      host.hide_rdrand(hidden);
      const char* expected = hardware && hidden ? hxnr::kDefaultMethod : method.c_str();
      const uint32_t status = hardware && hidden ? hxnr::kStatusHardwareMissing : hxnr::kOk;
      for (const std::string& request : {name, lower, "  " + lower + "  ", " " + name}) {
        SCOPED_TRACE("request '" + request + "'");
        hxnrDescriptor d = dirty();
        EXPECT_EQ(hxnrselect(request.c_str(), -1, &d, kEightBit), status);
        EXPECT_STREQ(d.name, expected);
        const std::u16string wide(request.begin(), request.end());
        d = dirty();
        EXPECT_EQ(hxnrselect(wide.c_str(), -1, &d, kWide), status);
        EXPECT_STREQ(d.name, expected);
      }
      for (const std::string& setting : {name, lower}) {
        SCOPED_TRACE("setting '" + setting + "'");
        host.set_text("OSENV.ZOV_RNG_METHOD", setting);
        hxnrDescriptor d = dirty();
        EXPECT_EQ(hxnrselect("   ", -1, &d, kEightBit), status);
        EXPECT_STREQ(d.name, expected);
      }
      host.set_text("OSENV.ZOV_RNG_METHOD", " " + name);
      hxnrDescriptor d = dirty();
      EXPECT_EQ(hxnrselect(nullptr, -1, &d, kEightBit), hxnr::kStatusMethodUnknown);
      EXPECT_STREQ(d.name, "MTHYBRID");
      host.set_text("OSENV.ZOV_RNG_METHOD", "");
    }
    host.hide_rdrand(false);

    // The same name grown to 16 characters, or behind a letter outside the
    // groups, is refused with its status.
    for (const std::string& refused :
         {name + std::string(16 - name.size(), 'X'), "A" + name, "Q" + lower}) {
      SCOPED_TRACE("refused '" + refused + "'");
      hxnrDescriptor d = dirty();
      EXPECT_EQ(hxnrselect(refused.c_str(), -1, &d, kEightBit), hxnr::kStatusMethodUnknown);
      EXPECT_STREQ(d.name, "MTHYBRID");
    }
  }
}

}  // namespace
