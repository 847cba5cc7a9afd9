// Every setting the library reads from the host's name-value store, with
// every value type: the method, the severity of information, the message
// threshold, the two message budgets, the debug trace switch and the debug
// seed, each absent, a text (any UTF-16 units), an integer or a real. Each
// input makes one to three routine contexts (so streams) under its settings.
//
// The oracle is a model of the settings' rules run over what the library
// tried to say: the same streams made first under settings that let every
// message through give the messages attempted, and the model turns them,
// by threshold, severity keyword and budgets, into the messages the host
// must receive (with the direct reports of unknown keywords, unreadable
// counter texts and spent budgets) and the counters it must hold after. The
// installed method must be the one the method setting names, and a debug
// seed must be the stream's seed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/text_format.h"
#include "hxnr/descriptor.h"
#include "interface/status.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

using luma::fuzz::FuzzHost;

// The settings, in the order the input gives them.
enum Setting { kMethod, kSeverity, kMessages, kNoteLimit, kErrorLimit, kDebug, kDebugSeed, kSettings };
const char* const kNames[kSettings] = {
    "OSENV.ZOV_RNG_METHOD",     "OSENV.ZOV_RNG_SEVERITY", "OSENV.ZOV_RNG_MESSAGES",
    "OSENV.ZOV_RNG_NOTE_LIMIT", "OSENV.ZOV_RNG_ERROR_LIMIT", "OSENV.ZOV_HXNR_DEBUG",
    "hxbug.RNGSEED"};

struct Stored {
  enum Type { kAbsent, kText, kInteger, kReal } type = kAbsent;
  std::u16string text;
  int64_t integer = 0;
  double real = 0;
};

void store(luma::host::ReferenceHost& host, const char* name, const Stored& v) {
  switch (v.type) {
    case Stored::kAbsent: host.erase(name); break;
    case Stored::kText: host.set_wide_text(name, v.text); break;
    case Stored::kInteger: host.set_integer(name, v.integer); break;
    case Stored::kReal: host.set_real(name, v.real); break;
  }
}

// --- The model --------------------------------------------------------------

constexpr size_t kTextRead = 99;     // characters a keyword or counter read takes
constexpr size_t kMethodRead = 14;   // characters the method setting read takes
constexpr int64_t kUnread = -666;
constexpr int64_t kBudget = 100;

struct Keyword {
  const char16_t* word;
  int value;
};
const std::vector<Keyword> kSeverityTable = {
    {u"ERROR", 4}, {u"ERRORS", 4}, {u"WARN", 3}, {u"WARNING", 3}, {u"WARNINGS", 3},
    {u"NOTE", 2},  {u"NOTES", 2},  {u"YES", 2},  {u"INFO", 1},    {u"ALL", 0}};
const std::vector<Keyword> kThresholdTable = {
    {u"NO", 9},      {u"NONE", 9},     {u"ERROR", 4}, {u"ERRORS", 4}, {u"WARN", 3}, {u"WARNING", 3},
    {u"WARNINGS", 3}, {u"NOTE", 2},    {u"NOTES", 2}, {u"YES", 2},    {u"INFO", 1}, {u"ALL", 0}};

// The severity each library message is issued with, before any remapping.
const std::map<uint32_t, int> kSeverityOf = {
    {hxnr::kMsgDescriptorFilled, 1}, {hxnr::kMsgStateSize, 1},     {hxnr::kMsgAnnounce, 2},
    {hxnr::kMsgAnnounceSeed, 2},     {hxnr::kMsgAnnounceSeedKey, 2}, {hxnr::kMsgSeedIgnored, 3},
    {hxnr::kMsgRealSeedChanged, 3},  {hxnr::kMsgKeyIgnored, 3},    {hxnr::kMsgRealSeedRange, 4},
    {hxnr::kMsgRealKeyInvalid, 4},   {hxnr::kMsgKeyTooLarge, 4},   {hxnr::kMsgMethodUnknown, 3},
    {hxnr::kMsgHardwareMissing, 3},  {hxnr::kMsgDrawsFailed, 4},   {hxnr::kStatusSeedNotTaken, 3},
    {hxnr::kMsgMethodSettingNumber, 3}, {hxnr::kMsgDebugSeedIgnored, 3},
    {hxnr::kMsgDebugSeedCut, 3}};
// Warnings shown at the default threshold: filtered and budgeted as errors.
const std::set<uint32_t> kShownByDefault = {hxnr::kMsgMethodUnknown, hxnr::kMsgHardwareMissing,
                                            hxnr::kStatusSeedNotTaken,
                                            hxnr::kMsgMethodSettingNumber,
                                            hxnr::kMsgDebugSeedIgnored, hxnr::kMsgDebugSeedCut};

// Upper case as the host's service gives it; only the two letters whose
// upper case is ASCII can decide a keyword match among the others.
char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c == 0x131) return u'I';
  if (c == 0x17F) return u'S';
  return c;
}
// Simple lower case where it lands in ASCII, for method names.
char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c == 0x130) return u'i';
  if (c == 0x212A) return u'k';
  return c;
}

struct Issued {
  uint32_t code;
  int severity;
  bool operator==(const Issued& o) const { return code == o.code && severity == o.severity; }
};

// A blank-padded whole number, an optional point and zeros; positive values
// beyond 2^53 stop there, negative ones are refused.
std::optional<int64_t> counter_text(const std::u16string& t) {
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  if (i == t.size() || t[i] < u'0' || t[i] > u'9') return std::nullopt;
  double v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    if (v > 9007199254740992.0) {
      if (negative) return std::nullopt;
      return int64_t{9007199254740992};
    }
  }
  if (i < t.size() && t[i] == u'.')
    for (++i; i < t.size() && t[i] == u'0';) ++i;
  while (i < t.size() && t[i] == u' ') ++i;
  if (i != t.size()) return std::nullopt;
  return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

struct Model {
  Stored settings[kSettings];
  std::vector<Issued> issued;

  int keyword(Setting s, const std::vector<Keyword>& table, int fallback) {
    Stored& v = settings[s];
    if (v.type != Stored::kText) return fallback;  // absent, or unreadable as text
    std::u16string t = v.text.substr(0, kTextRead);
    while (!t.empty() && t.back() == u' ') t.pop_back();
    if (t.empty()) return fallback;
    for (char16_t& c : t) c = upper(c);
    for (const Keyword& k : table)
      if (t == k.word) return k.value;
    issued.push_back({hxnr::kMsgBadKeyword, 4});
    v.text.clear();  // erased, so the next lookup is silent
    return fallback;
  }

  int64_t budget(Setting s) {
    Stored& v = settings[s];
    if (v.type == Stored::kAbsent) {
      v = Stored{Stored::kInteger, {}, kBudget, 0};
      return kBudget;
    }
    int64_t value = kUnread;
    if (v.type == Stored::kInteger) {
      value = v.integer;
    } else if (v.type == Stored::kText) {
      const std::u16string t = v.text.substr(0, kTextRead);
      if (!t.empty()) {
        if (auto parsed = counter_text(t)) value = *parsed;
        else issued.push_back({hxnr::kMsgCounterText, 4});
      }
    }
    if (value == kUnread) value = kBudget;
    const int64_t next = value <= 0 ? -1 : value - 1;
    if (next == 0) issued.push_back({hxnr::kMsgBudgetEmpty, 2});
    if (v.type == Stored::kInteger) v.integer = next;
    if (v.type == Stored::kText) v.text = luma::host::to_utf16(std::to_string(next));
    return next;  // a real stays as it is: neither write takes
  }

  void message(uint32_t code, int severity) {
    if (severity < 2) severity = keyword(kSeverity, kSeverityTable, severity);
    const int filtered = kShownByDefault.count(code) ? 4 : severity;
    const int threshold = keyword(kMessages, kThresholdTable, 4);
    if (filtered < threshold) return;
    const bool note = filtered <= 2;
    if (budget(note ? kNoteLimit : kErrorLimit) < 0) return;
    issued.push_back({code, note ? 2 : severity});
  }
};

// The library's own messages and reports among what the host received.
std::vector<Issued> library_messages(const luma::host::ReferenceHost& host) {
  std::vector<Issued> out;
  for (const auto& m : host.messages())
    if ((m.code & 0xFFFFFF00u) == 0x8C7FE800u) out.push_back({m.code, m.severity});
  return out;
}

// --- The input --------------------------------------------------------------

struct Methods {
  std::vector<std::u16string> names;  // the registry's, in table order
  std::vector<std::string> installed; // what each installs
  std::vector<uint32_t> status;       // and the status it leaves
};

Stored read_setting(FuzzedDataProvider& in, const Methods& methods) {
  Stored v;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return v;
    case 1: {
      v.type = Stored::kText;
      static const char* const kWords[] = {
          "NOTE", "note  ", " Note", "ERROR", "errors", "warn", "Warning", "WARNINGS", "yes",
          "INFO", "\xc4\xb1nfo", "all", "NO", "none", "notes", "5.000", "5.5", "5x", "- 3", "-3",
          "0", "1", "2", "101", "-666", "  7  ", "+4.", "99999999999999999999", ""};
      const int pick = in.ConsumeIntegralInRange(0, 3);
      if (pick == 0 && !methods.names.empty()) {
        v.text = methods.names[in.ConsumeIntegralInRange<size_t>(0, methods.names.size() - 1)];
      } else if (pick == 1) {
        v.text = luma::host::to_utf16(
            kWords[in.ConsumeIntegralInRange<size_t>(0, sizeof kWords / sizeof *kWords - 1)]);
      } else {
        const size_t n = in.ConsumeIntegralInRange<size_t>(0, 120);
        for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i)
          v.text.push_back(in.ConsumeBool() ? static_cast<char16_t>(in.ConsumeIntegralInRange(32, 126))
                                            : in.ConsumeIntegral<char16_t>());
      }
      // Blanks around it and a change of case, now and then.
      if (in.ConsumeBool()) {
        v.text.insert(0, in.ConsumeIntegralInRange<size_t>(0, 2), u' ');
        v.text.append(in.ConsumeIntegralInRange<size_t>(0, 120), u' ');
        for (char16_t& c : v.text)
          if (c >= u'A' && c <= u'Z' && in.ConsumeBool()) c = static_cast<char16_t>(c + 32);
      }
      return v;
    }
    case 2:
      v.type = Stored::kInteger;
      v.integer = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-3, 6)
                                   : in.ConsumeIntegral<int64_t>();
      return v;
    default:
      v.type = Stored::kReal;
      v.real = in.ConsumeBool() ? in.ConsumeIntegralInRange(-3, 100000) + 0.25 * in.ConsumeIntegralInRange(0, 3)
                                : in.ConsumeFloatingPoint<double>();
      return v;
  }
}

// The method the setting installs: the first registered name equal to the
// setting as read (no trimming), else the default; a number names no
// method (the row past the names), nothing the default quietly (the
// names' count).
size_t method_row(const Stored& v, const Methods& methods) {
  if (v.type == Stored::kInteger || v.type == Stored::kReal) return methods.names.size() + 1;
  if (v.type != Stored::kText) return methods.names.size();
  const std::u16string t = v.text.substr(0, kMethodRead);
  if (t.empty()) return methods.names.size();
  for (size_t r = 0; r < methods.names.size(); ++r) {
    const std::u16string& name = methods.names[r];
    bool same = name.size() == t.size();
    for (size_t i = 0; same && i < t.size(); ++i) same = fold(t[i]) == fold(name[i]);
    if (same) return r;
  }
  return methods.names.size() + 1;
}

// The seed a debug seed forces, if it forces one.
std::optional<uint64_t> forced_seed(const Stored& v, int seed_bits) {
  if (v.type != Stored::kReal || !std::isfinite(v.real)) return std::nullopt;
  const double t = std::trunc(v.real);
  if (seed_bits > 32) {
    if (t < 0 || t >= 18446744073709551616.0 || t == 0) return std::nullopt;
    return static_cast<uint64_t>(t);
  }
  if (std::fabs(t) >= 9223372036854775808.0) return std::nullopt;
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)));
  if (low == 0) return std::nullopt;
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(low)));
}

struct Target {
  FuzzHost fuzz{"", 32};
  Methods methods;
  Target() {
    for (const std::string& name : luma::fuzz::registry_names()) {
      methods.names.push_back(luma::host::to_utf16(name));
      fuzz.begin_input();
      fuzz.host().set_text(kNames[kMethod], name);
      hxnrStream* s = fuzz.stream();
      methods.installed.push_back(s ? s->descriptor->name : "");
      methods.status.push_back(s ? s->status : 0);
      fuzz.host().erase(kNames[kMethod]);
    }
    for (const char* name : kNames) fuzz.host().erase(name);
  }

  // Makes `count` streams in tasks of their own under the settings.
  std::vector<hxnrStream*> make_streams(const Stored (&settings)[kSettings], int count) {
    for (int s = 0; s < kSettings; ++s) store(fuzz.host(), kNames[s], settings[s]);
    fuzz.host().clear_messages();
    std::vector<hxnrStream*> streams;
    for (int i = 0; i < count; ++i) {
      fuzz.host().new_task();
      streams.push_back(fuzz.stream());
    }
    return streams;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  FuzzedDataProvider in(data, size);
  const int count = in.ConsumeIntegralInRange(1, 3);
  Stored settings[kSettings];
  for (Stored& v : settings) v = read_setting(in, target.methods);
  target.fuzz.begin_input();
  auto& h = target.fuzz.host();  // begin_input may have made a new host

  // What the library tries to say: every message let through.
  Stored open[kSettings];
  open[kMethod] = settings[kMethod];
  open[kDebugSeed] = settings[kDebugSeed];
  open[kMessages] = Stored{Stored::kText, u"ALL", 0, 0};
  target.make_streams(open, count);
  std::vector<Issued> attempted = library_messages(h);

  Model model;
  for (int s = 0; s < kSettings; ++s) model.settings[s] = settings[s];
  for (const Issued& a : attempted) {
    auto it = kSeverityOf.find(a.code);
    REQUIRE(it != kSeverityOf.end(), "message 0x%08X has no severity in this target's table", a.code);
    model.message(a.code, it->second);
  }

  const std::vector<hxnrStream*> streams = target.make_streams(settings, count);
  const std::vector<Issued> issued = library_messages(h);
  REQUIRE(issued == model.issued, "%zu library messages issued, the model gives %zu",
          issued.size(), model.issued.size());

  for (Setting s : {kNoteLimit, kErrorLimit}) {
    const Stored& m = model.settings[s];
    const char* name = kNames[s];
    switch (m.type) {
      case Stored::kAbsent: REQUIRE(!h.has(name), "%s was made", name); break;
      case Stored::kInteger:
        REQUIRE(h.integer(name) == m.integer, "%s holds %lld, the model %lld", name,
                static_cast<long long>(h.integer(name).value_or(-999)),
                static_cast<long long>(m.integer));
        break;
      case Stored::kText: REQUIRE(h.wide_text(name) == m.text, "%s holds another text", name); break;
      case Stored::kReal: REQUIRE(h.real(name).has_value(), "%s lost its real", name); break;
    }
  }
  for (Setting s : {kSeverity, kMessages})
    if (model.settings[s].type == Stored::kText)
      REQUIRE(h.wide_text(kNames[s]) == model.settings[s].text, "%s: erased or not as the model",
              kNames[s]);

  bool traced = false;
  for (const auto& m : h.messages())
    if (m.code == 0 && m.text.rfind("INFO: hxnr", 0) == 0) traced = true;
  REQUIRE(traced == (settings[kDebug].type != Stored::kAbsent), "trace %s with the switch %s",
          traced ? "printed" : "missing", settings[kDebug].type ? "set" : "absent");

  const size_t row = method_row(settings[kMethod], target.methods);
  const bool known = row < target.methods.names.size();
  for (hxnrStream* s : streams) {
    REQUIRE(s != nullptr, "no stream");
    const std::string name = s->descriptor->name;
    REQUIRE(name == (known ? target.methods.installed[row] : "MTHYBRID"), "installed %s",
            name.c_str());
    const uint32_t status = known ? target.methods.status[row]
                                  : row > target.methods.names.size() ? hxnr::kStatusMethodUnknown
                                                                      : hxnr::kOk;
    REQUIRE(s->status == status, "status 0x%08X for %s", s->status, name.c_str());
    // A method without a seed (the hardware one) keeps the seed it was given.
    const bool seeded = (s->descriptor->flags & hxnr::kFlagTakesSeed) != 0;
    if (auto seed = forced_seed(settings[kDebugSeed], s->descriptor->seed_bits); seed && seeded)
      REQUIRE(s->seed == *seed, "seed %llu, the debug seed forces %llu",
              static_cast<unsigned long long>(s->seed), static_cast<unsigned long long>(*seed));
  }
  return 0;
}
