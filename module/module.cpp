// The module's face to the host: the two exported entries, the
// image-information block and module record they lead to, the version
// record, and the registration function that hands over the routines'
// records and entry functions. Nothing runs at load; mcn_main is the start.
#include "module/module.h"

#include <cstddef>
#include <cstring>

#include "hxnr/registry.h"
#include "interface/host.h"
#include "interface/records.h"
#include "interface/status.h"
#include "routines/routines.h"

namespace lumashuf {
namespace {

constexpr int32_t kRegistrationRequest = 1;
constexpr int32_t kEntryRequest = 2;
constexpr int32_t kRoutineRecords = 4;
constexpr uint32_t kFlagsPrimary = 0x00608001;
constexpr uint32_t kFlagsSecondary = 0x00608000;
constexpr uint32_t kRandpermLimit = 0x3FFFFFFF;
constexpr uint32_t kRandperkLimit = 0x3FFFFFF9;
constexpr int32_t kTypeLetter = 'B';

// --- Build stamp -------------------------------------------------------------
// The build time and its texts come from the compiler's date and time, so the
// version record names the build it belongs to without a generated file.

constexpr const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr const char kWeekdays[] = "SunMonTueWedThuFriSat";

constexpr int digit(char c) { return c == ' ' ? 0 : c - '0'; }

constexpr int build_month() {  // 1..12
  for (int m = 0; m < 12; ++m) {
    if (__DATE__[0] == kMonths[3 * m] && __DATE__[1] == kMonths[3 * m + 1] &&
        __DATE__[2] == kMonths[3 * m + 2]) {
      return m + 1;
    }
  }
  return 1;
}
constexpr int kBuildYear = digit(__DATE__[7]) * 1000 + digit(__DATE__[8]) * 100 +
                           digit(__DATE__[9]) * 10 + digit(__DATE__[10]);
constexpr int kBuildDay = digit(__DATE__[4]) * 10 + digit(__DATE__[5]);
constexpr int kBuildHour = digit(__TIME__[0]) * 10 + digit(__TIME__[1]);
constexpr int kBuildMinute = digit(__TIME__[3]) * 10 + digit(__TIME__[4]);
constexpr int kBuildSecond = digit(__TIME__[6]) * 10 + digit(__TIME__[7]);

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
constexpr int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr int64_t kBuildDays = days_from_civil(kBuildYear, build_month(), kBuildDay);
// The compiler's clock is taken as UTC.
constexpr uint64_t kBuildTime = static_cast<uint64_t>(
    kBuildDays * 86400 + kBuildHour * 3600 + kBuildMinute * 60 + kBuildSecond);

struct StampText {
  char text[32];
};

// "Tue Dec 23 00:10:00 UTC 2025": weekday, month, day, time, zone, year.
constexpr StampText build_stamp() {
  StampText s{};
  const int weekday = static_cast<int>((kBuildDays % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  int n = 0;
  for (int i = 0; i < 3; ++i) s.text[n++] = kWeekdays[3 * weekday + i];
  s.text[n++] = ' ';
  for (int i = 0; i < 6; ++i) s.text[n++] = __DATE__[i];  // "Dec 23"
  s.text[n++] = ' ';
  for (int i = 0; i < 8; ++i) s.text[n++] = __TIME__[i];
  for (const char* z = " UTC "; *z; ++z) s.text[n++] = *z;
  for (int i = 7; i < 11; ++i) s.text[n++] = __DATE__[i];
  return s;
}
constexpr StampText kBuildStamp = build_stamp();

// --- Version record -------------------------------------------------------------

#define LUMASHUF_RELEASE "1.0"

constexpr char kReleaseAndDate[] = "lumashuf " LUMASHUF_RELEASE " " __DATE__;
constexpr char kBuildPath[] = "lumashuf/module";
constexpr char kOpaque8[] = "LSHF0100";
constexpr char kOpaque19[] = "lumashuf-1.0-module";
constexpr char kHotfix[] =
    "ZOV_VERSION_HOTFIX_NUMBER=                                       ";
constexpr char kOpaque30[] = "LUMASHUF RANDOM PERMUTATIONS 1";
constexpr char kDescription[] =
    "VERCON_IMAGE_DESCRIPTION=                                        ";
constexpr char kPlatform[] = "LIN64";
static_assert(sizeof kOpaque8 - 1 == 8);
static_assert(sizeof kOpaque19 - 1 == 19);
static_assert(sizeof kHotfix - 1 == 65);
static_assert(sizeof kOpaque30 - 1 == 30);
static_assert(sizeof kDescription - 1 == 65);
static_assert(sizeof kPlatform - 1 == 5);

// The version record with its slot 3 as the integer it is, so that the whole
// record is a constant image and nothing runs at load.
struct VersionImage {
  const char* slots0_2[3];
  uint64_t build_time;
  const char* slots4_16[13];
  const char* unused[VERSION_RECORD_SLOTS - 17];
  uint64_t end;
};
static_assert(sizeof(VersionImage) == sizeof(VersionRecord));
static_assert(offsetof(VersionImage, build_time) == 3 * 8);
static_assert(offsetof(VersionImage, end) == offsetof(VersionRecord, end));

constexpr VersionImage kVersion = {
    {kReleaseAndDate, kBuildPath, ""},
    kBuildTime,
    {"base", kOpaque8, "fnc", kOpaque19, "", "version", "::", "", kHotfix, kOpaque30,
     kDescription, kPlatform, kBuildStamp.text},
    {},
    0,
};

// --- Registration ------------------------------------------------------------------

const RegistrationRecord kRegistrations[kRoutineRecords] = {
    {"RANDPERM", 1, kTypeLetter, kFlagsPrimary, kRandpermLimit},
    {"RANDPERM", 1, kTypeLetter, kFlagsSecondary, kRandpermLimit},
    {"RANDPERK", 2, kTypeLetter, kFlagsPrimary, kRandperkLimit},
    {"RANDPERK", 2, kTypeLetter, kFlagsSecondary, kRandperkLimit},
};

// Both tables become the host's once handed over; the module never looks at
// them again.
void* register_routines(int32_t request) {
  if (request == kRegistrationRequest) {
    auto* table = static_cast<RegistrationTable*>(
        host_allocate(g_host->registration_allocator, sizeof(RegistrationTable), HOST_ALLOC_MAY_FAIL));
    if (!table) host_fatal(hxnr::kFatalNoMemory, 0);
    table->count = kRoutineRecords;
    table->records = kRegistrations;
    return table;
  }
  if (request == kEntryRequest) {
    auto* table = static_cast<EntryFunctionTable*>(host_allocate(
        g_host->registration_allocator, kRoutineRecords * sizeof(HostRoutineEntry) + 8,
        HOST_ALLOC_MAY_FAIL));
    if (!table) host_fatal(hxnr::kFatalNoMemory, 0);
    table->entries[1] = randperm_entry;
    table->entries[2] = randperm_entry;
    table->entries[3] = randperk_entry;
    table->entries[4] = randperk_entry;
    return table;
  }
  return nullptr;
}

// --- Image-information block and module record --------------------------------------

const ModuleRecord kModuleRecord = {
    {0x00, 0x00, 0xFF, 0xFF},
    1024,
    1024,
    "lumashuf",
    register_routines,
    1,
    static_cast<uint32_t>(kBuildYear * 10000 + build_month() * 100 + kBuildDay),  // YYYYMMDD
    static_cast<uint32_t>(kBuildHour * 10000 + kBuildMinute * 100 + kBuildSecond),  // HHMMSS
    15,
};

extern const ImageInformation kImage;
const ImageInformation kImage = {
    MODULE_IMAGE_KEY,
    MODULE_IMAGE_MAGIC,
    8,
    LUMASHUF_RELEASE,
    "lumashuf " LUMASHUF_RELEASE,
    __DATE__,
    kImage.modules,
    "lumashuf random permutations. Copyright the lumashuf developers.",
    "001",
    {&kModuleRecord, nullptr},
};

}  // namespace

void start_module(HostEnvironment* env) {
  bind_host(env);
  if (g_kernel) hxnr::prepare_at_load();
}

}  // namespace lumashuf

extern "C" __attribute__((visibility("default"))) const ImageInformation* mcn_main(
    HostEnvironment* env, uint64_t) {
  lumashuf::start_module(env);
  return &lumashuf::kImage;
}

extern "C" __attribute__((visibility("default"))) int32_t hxvercn1(void* record) {
  if (!record) return -1;
  std::memcpy(record, &lumashuf::kVersion, sizeof lumashuf::kVersion);
  return 0;
}
