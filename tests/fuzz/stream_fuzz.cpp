// Random streams of the library built from fuzzed bytes, checked against
// models: a method request in 8-bit or UTF-16 form (registry names mangled
// in case, blanks, length and look-alike letters, or raw text) or the
// method setting, seed, key, counter, real seed and real key, then a run of
// operations: draws from every slot, bulk draws, positions, loaded bytes,
// the seed, key and counter slots of either width and as reals, dumps,
// advances, and initialisations again with a new request or the same
// method.
//
// After every initialisation the installed method, the status, the seed in
// use, the end value and the messages shown at the default threshold must
// be what the selection and initialisation rules give; and a model stream,
// made fresh (a zero-filled block initialised once) with the same request
// and numbers on the other processor path, must hold the same state. Every
// later operation is made on both and every draw must agree, except that a
// position is modelled by drawing that many words from a fresh stream and
// a seed, key or counter slot of one width by its twin of the other where
// the rules make them the same, and an advance by as many draws. Every
// uniform must lie in its interval.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "host/text_format.h"
#include "hxnr/advance.h"
#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/processor.h"
#include "hxnr/real.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "hxnr/shared_slots.h"
#include "hxnr/stream.h"
#include "interface/host.h"
#include "interface/status.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/support/data_file.h"
#include "tests/support/intervals.h"

namespace {

using luma::host::ReferenceHost;

// Every automatic seed is this one, so that streams seeded automatically
// repeat.
constexpr uint64_t kDebugSeed = 987654321;
constexpr int kRenewEvery = 512;  // inputs per host: the streams live in it
constexpr int kMaxOperations = 48;
constexpr uint64_t kPositionsDrawn = 2048;  // positions modelled by draws up to this many words

// The accepted names and the method each installs, from the registry's
// own data file (not from the registry).
std::map<std::u16string, std::string> accepted_names() {
  std::map<std::u16string, std::string> names;
  for (const auto& line : luma::test::read_data_file(LUMASHUF_TEST_DATA "/method_names.txt"))
    if (line.fields.size() == 2) names[luma::host::to_utf16(line.fields[0])] = line.fields[1];
  if (names.size() != 32) std::abort();
  return names;
}

struct Target {
  std::unique_ptr<ReferenceHost> host;
  const std::map<std::u16string, std::string> names = accepted_names();
  std::vector<std::string> table;  // the registry's names in table order
  int inputs = 0;

  Target() {
    table = luma::fuzz::registry_names();
    renew();
  }
  void renew() {
    lumashuf::bind_host(nullptr);
    host.reset();
    host = std::make_unique<ReferenceHost>();
    host->set_real("hxbug.RNGSEED", static_cast<double>(kDebugSeed));
    lumashuf::bind_host(host->env());
  }
  // The processor path streams initialised from now on take.
  void path(bool vector) {
    host->hide_vector_features(!vector);
    lumashuf::bind_host(host->env());
  }
};

// --- The model of selection -----------------------------------------------------

// The simple lowercase mapping as far as it can decide a match against the
// table's ASCII names: ASCII letters, and the two characters outside ASCII
// whose lowercase is an ASCII letter.
char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c == 0x0130) return u'i';  // capital I with dot above
  if (c == 0x212A) return u'k';  // Kelvin sign
  return c;
}

std::u16string folded(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) out += fold(c);
  return out;
}

struct Request {
  enum Form { kNone, kNarrow, kWide } form = kNone;
  std::string narrow;
  std::u16string wide;
  const void* pointer() const {
    return form == kNone ? nullptr : form == kNarrow ? static_cast<const void*>(narrow.c_str())
                                                     : static_cast<const void*>(wide.c_str());
  }
};

struct Selected {
  std::string method;
  uint32_t status;
  bool warned;  // the fallback's warning
};

Selected select_model(const Target& t, const Request& r, bool hardware) {
  std::u16string name;
  bool from_setting = true;
  if (r.form != Request::kNone) {
    // Read up to the terminator, as the stream passes it.
    const size_t length = r.form == Request::kNarrow ? std::strlen(r.narrow.c_str())
                                                     : std::char_traits<char16_t>::length(r.wide.c_str());
    size_t end = length, begin = 0;
    auto blank = [&](size_t i) { return r.form == Request::kNarrow ? r.narrow[i] == ' ' : r.wide[i] == u' '; };
    while (end > 0 && blank(end - 1)) --end;
    if (end > 0) {
      while (blank(begin)) ++begin;
      if (end - begin >= 16) return {"MTHYBRID", hxnr::kStatusMethodUnknown, true};
      name = r.form == Request::kNarrow
                 ? luma::host::to_utf16(std::string_view(r.narrow).substr(begin, end - begin))
                 : r.wide.substr(begin, end - begin);
      from_setting = name.empty();
    }
  }
  if (from_setting) {
    const std::optional<std::u16string> setting = t.host->wide_text(luma::fuzz::kMethodSetting);
    name = setting ? setting->substr(0, 14) : std::u16string();
    if (name.empty()) return {"MTHYBRID", hxnr::kOk, false};
  }
  const std::u16string letters = u"fhmprstx";
  if (letters.find(fold(name[0])) == std::u16string::npos)
    return {"MTHYBRID", hxnr::kStatusMethodUnknown, true};
  for (const auto& [accepted, method] : t.names) {
    if (folded(accepted) != folded(name)) continue;
    if (method == "RDRAND" && !hardware) return {"MTHYBRID", hxnr::kStatusHardwareMissing, true};
    return {method, hxnr::kOk, false};
  }
  return {"MTHYBRID", hxnr::kStatusMethodUnknown, true};
}

// --- The model of initialisation -----------------------------------------------

struct Numbers {
  uint64_t seed = 0, key = 0, counter = 0;
  double real_seed = 0, real_key = 0;
};

struct Initialised {
  uint32_t status;
  uint64_t seed;
  uint32_t end_value;
  std::vector<uint32_t> codes;  // shown at the default threshold
};

Initialised init_model(const hxnrDescriptor& d, const Selected& sel, const Numbers& n) {
  Initialised out{sel.status, n.seed, 0, {}};
  auto keep = [&](uint32_t status) {
    if (out.status == hxnr::kOk) out.status = status;
  };
  if (sel.warned)
    out.codes.push_back(sel.status == hxnr::kStatusHardwareMissing ? hxnr::kMsgHardwareMissing
                                                                    : hxnr::kMsgMethodUnknown);
  const bool wide = d.seed_bits > 32;
  const double real_seed = hxnr::is_missing_value(n.real_seed) ? 0 : n.real_seed;
  const double real_key = hxnr::is_missing_value(n.real_key) ? 0 : n.real_key;
  if (d.flags & hxnr::kFlagTakesSeed) {
    if (real_seed != 0) out.seed = hxnr::truncate_unsigned(hxnrrealseed(real_seed, d.max_seed));
    if (!wide && static_cast<uint32_t>(out.seed) == 0) out.seed = 0;
    if (out.seed == 0)
      out.seed = wide ? kDebugSeed : static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kDebugSeed)));
  } else if (real_seed != 0 || n.seed != 0) {
    keep(hxnr::kStatusSeedNotTaken);
  }
  const bool keyed = (d.flags & hxnr::kFlagTakesKey) != 0;
  if (keyed) {
    const bool whole = real_key >= 0 && real_key < 0x1p64 && std::floor(real_key) == real_key;
    if (!whole || static_cast<uint64_t>(real_key) > d.max_key) {
      keep(hxnr::kStatusKeyInvalid);
      out.codes.push_back(hxnr::kMsgRealKeyInvalid);
    } else if (n.key > d.max_key) {
      keep(hxnr::kStatusKeyInvalid);
      out.codes.push_back(hxnr::kMsgKeyTooLarge);
    }
    if (!(d.flags & hxnr::kFlagTakesSubstream) && n.key > (wide ? 0xFFFFFu : 1023u)) {
      keep(hxnr::kStatusKeyInvalid);
      out.codes.push_back(hxnr::kMsgKeyTooLarge);
    }
  } else if (real_key != 0 || n.key != 0) {
    keep(hxnr::kStatusKeyNotTaken);
  }
  out.end_value = wide ? static_cast<uint32_t>(hxnr::fmix64(out.seed))
                       : hxnr::fmix32(static_cast<uint32_t>(out.seed));
  return out;
}

// --- Reading the input -----------------------------------------------------------

struct Input {
  FuzzedDataProvider in;
  Input(const uint8_t* data, size_t size) : in(data, size) {}
  template <class T>
  T pick(std::initializer_list<T> choices) {
    return *(choices.begin() + in.ConsumeIntegralInRange<size_t>(0, choices.size() - 1));
  }
};

// A registry name as a user might write it: any case, blanks around it,
// now and then a letter written as its look-alike, cut short, lengthened
// past 15 characters, or with a character more.
std::u16string mangled_name(Input& f, const Target& t) {
  const std::string& base = t.table[f.in.ConsumeIntegralInRange<size_t>(0, t.table.size() - 1)];
  std::u16string name;
  for (char c : base) {
    char16_t u = static_cast<unsigned char>(c);
    switch (f.in.ConsumeIntegralInRange(0, 15)) {
      case 15: if (u == u'K') u = 0x212A; else if (u == u'I') u = 0x0130; break;
      case 14: case 13: case 12: if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32); break;
      default: break;
    }
    name += u;
  }
  switch (f.in.ConsumeIntegralInRange(0, 15)) {
    case 15: name.resize(name.size() - 1); break;
    case 14: name += u"XXXXXXXXXXXXXXXX"; break;
    case 13: name.insert(f.in.ConsumeIntegralInRange<size_t>(0, name.size()), 1, f.in.ConsumeIntegral<char16_t>()); break;
    default: break;
  }
  name.insert(0, f.in.ConsumeIntegralInRange<size_t>(0, 2), u' ');
  name.append(f.in.ConsumeIntegralInRange<size_t>(0, 2), u' ');
  return name;
}

Request request(Input& f, const Target& t) {
  Request r;
  switch (f.in.ConsumeIntegralInRange(0, 9)) {
    case 9: r.form = Request::kNone; return r;
    case 8: r.form = Request::kNarrow; r.narrow = std::string(f.in.ConsumeIntegralInRange(0, 3), ' '); return r;
    case 7: r.form = Request::kNarrow; r.narrow = f.in.ConsumeRandomLengthString(20); return r;
    case 6: {
      r.form = Request::kWide;
      const size_t n = f.in.ConsumeIntegralInRange<size_t>(0, 20);
      for (size_t i = 0; i < n; ++i) r.wide += f.in.ConsumeIntegral<char16_t>();
      return r;
    }
    default: break;
  }
  const std::u16string name = mangled_name(f, t);
  if (f.in.ConsumeBool()) {
    r.form = Request::kWide;
    r.wide = name;
  } else {
    r.form = Request::kNarrow;
    r.narrow = luma::host::to_utf8(name);
  }
  return r;
}

uint64_t number(Input& f) {
  switch (f.in.ConsumeIntegralInRange(0, 7)) {
    case 0: return 0;
    case 1: return f.in.ConsumeIntegralInRange<uint64_t>(1, 2048);
    case 2: return f.pick<uint64_t>({1023, 1024, 2048, 0xFFFFF, 0x100000, uint64_t{1} << 21,
                                     uint64_t{1} << 32, uint64_t{1} << 43, 2147483647, 4294967294,
                                     0xFFFFFFFF, 0x7FFFFFFF, ~uint64_t{0}, uint64_t{1} << 63});
    default: return f.in.ConsumeIntegral<uint64_t>();
  }
}

double real(Input& f) {
  switch (f.in.ConsumeIntegralInRange(0, 7)) {
    case 0: case 1: case 2: return 0;
    case 3: return static_cast<double>(f.in.ConsumeIntegralInRange<int64_t>(-3, 5000));
    case 4: return f.pick<double>({0.5, 0.75, -0.0, 2.5, 0x1p64, 0x1p63, 0x1p53 + 2, 1e300, 1e-300,
                                   INFINITY, -INFINITY, NAN, 4294967295.0, 2147483647.0});
    case 5: return hxnr::from_bits(0xFFFF000000000000u | f.in.ConsumeIntegral<uint16_t>());  // missing values
    default: return hxnr::from_bits(f.in.ConsumeIntegral<uint64_t>());
  }
}

Numbers numbers(Input& f) {
  Numbers n;
  n.seed = number(f);
  n.key = f.in.ConsumeIntegralInRange(0, 3) == 0 ? number(f) : 0;
  n.counter = f.in.ConsumeIntegralInRange(0, 3) == 0 ? number(f) : 0;
  n.real_seed = f.in.ConsumeIntegralInRange(0, 3) == 0 ? real(f) : 0;
  n.real_key = f.in.ConsumeIntegralInRange(0, 3) == 0 ? real(f) : 0;
  return n;
}

// --- The streams ------------------------------------------------------------------

void set_numbers(hxnrStream* s, const Numbers& n) {
  s->seed = n.seed;
  s->key = n.key;
  s->counter = n.counter;
  s->real_seed = n.real_seed;
  s->real_key = n.real_key;
}

void set_request(hxnrStream* s, const Request& r) {
  s->method_request = r.pointer();
  if (r.form == Request::kWide) {
    s->stream_flags |= hxnr::kStreamRequestWide;
  } else {
    s->stream_flags &= ~hxnr::kStreamRequestWide;
  }
}

// A model stream: a zero-filled block of its own, initialised once.
struct Model {
  std::unique_ptr<hxnrStream, void (*)(void*)> block{nullptr, std::free};
  hxnrStream* s = nullptr;
  void make(const Request& r, const Numbers& n) {
    block.reset(static_cast<hxnrStream*>(std::calloc(1, sizeof(hxnrStream))));
    s = block.get();
    s->descriptor = &s->embedded;
    s->state = s->state_area;
    set_request(s, r);
    set_numbers(s, n);
    hxnrinit(s);
  }
};

std::vector<std::string> dump_of(ReferenceHost& host, hxnrStream* s, bool wide, int32_t count) {
  host.clear_messages();
  (wide ? s->descriptor->print_state64 : s->descriptor->print_state32)(s->state, count);
  std::vector<std::string> lines;
  for (const auto& m : host.messages()) lines.push_back(m.text);
  return lines;
}

uint64_t bits(double u) { return hxnr::bits_of(u); }

struct Run {
  Target& t;
  Input& f;
  bool vector;
  bool hardware;
  hxnrStream* s = nullptr;  // the stream under test
  Model m;
  Request last_request;     // what the model is made with
  Numbers last_numbers;
  bool same_state = true;   // S and M hold the same bytes (no modelled position since)
  bool pristine = true;     // no bytes loaded, no value slot called, no advance since initialising
  bool loaded = false;      // bytes loaded since initialising
  bool jumped = false;      // the input's one long advance was made

  const hxnrDescriptor& d() const { return *s->descriptor; }
  bool repeatable() const { return (d().flags & hxnr::kFlagDeterministic) != 0; }

  // Loaded zeros: for some methods every output is then 0, and the 64-bit
  // rejecting uniform redraws 65536 times before it gives up, which is
  // bounded but, a run of them over a large state, slow beyond the fuzzer's
  // patience. Such a state is not drawn from through that uniform, nor is
  // SUBKEY, whose step may be 0 and repeat a word the uniform rejects.
  bool zero_loaded() const {
    if (d().state_bytes == 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(s->state);
    for (uint64_t i = 0; i < d().state_bytes; ++i)
      if (bytes[i] != 0) return false;
    return true;
  }
  bool slow_on_zeros(hxnrUniformSlot slot) const {
    const bool may_repeat = std::strncmp(d().name, "SUBKEY", 6) == 0 || zero_loaded();
    return slot == d().u64_open_reject && may_repeat;
  }

  // Initialises S with a request (null: keep the installed method) and
  // numbers, checks it against the models, and makes the model stream.
  void initialise(const Request* r, const Numbers& n) {
    t.host->erase("OSENV.ZOV_RNG_ERROR_LIMIT");
    t.host->clear_messages();
    t.path(vector);
    Selected sel;
    if (r) {
      sel = select_model(t, *r, hardware);
      set_request(s, *r);
      last_request = *r;
    } else {
      sel = {d().name, hxnr::kOk, false};
      s->method_request = s->descriptor->name;
      last_request = Request{Request::kNarrow, d().name, {}};
    }
    set_numbers(s, n);
    last_numbers = n;
    const uint32_t status = hxnrinit(s);
    std::vector<uint32_t> codes;
    for (const auto& msg : t.host->messages())
      if (msg.code != hxnr::kMsgRealSeedRange) codes.push_back(msg.code);
    REQUIRE(sel.method == d().name, "%s installed, the rules give %s", d().name, sel.method.c_str());
    const Initialised expected = init_model(d(), sel, n);
    REQUIRE(status == expected.status && s->status == status, "%s: status 0x%08X, the rules give 0x%08X",
            d().name, status, expected.status);
    REQUIRE(s->seed == expected.seed, "%s: seed %llu in use, the rules give %llu", d().name,
            static_cast<unsigned long long>(s->seed), static_cast<unsigned long long>(expected.seed));
    REQUIRE(s->end_value == expected.end_value, "%s: end value", d().name);
    REQUIRE(codes == expected.codes, "%s: %zu messages at the default threshold, the rules give %zu",
            d().name, codes.size(), expected.codes.size());
    REQUIRE(s->initialized == 1 && s->head_marker == hxnr::kHeadMarker &&
                s->tail_marker == hxnr::kTailMarker && s->uniform,
            "%s: the record is not initialised", d().name);
    remake_model();
    REQUIRE(std::strcmp(m.s->descriptor->name, d().name) == 0 && m.s->status == s->status &&
                m.s->seed == s->seed,
            "%s: a new stream of the same request gives %s", d().name, m.s->descriptor->name);
    REQUIRE(std::memcmp(s->state_area, m.s->state_area, sizeof s->state_area) == 0,
            "%s: the state differs from a new stream's", d().name);
    pristine = true;
    loaded = false;
  }

  // The model on the other processor path, fresh.
  void remake_model() {
    t.path(!vector);
    t.host->erase("OSENV.ZOV_RNG_ERROR_LIMIT");
    m.make(last_request, last_numbers);
    t.host->clear_messages();
    t.path(vector);
    same_state = true;
  }

  void expect_inside(const hxnr::UniformSlotName& slot, hxnrUniformSlot fn, double u) {
    REQUIRE(luma::test::inside(slot, u) || luma::fuzz::zero_value(d(), fn, u),
            "%s: %s gave %a", d().name, slot.name, u);
  }

  void draw_slot() {
    const int which = f.in.ConsumeIntegralInRange(0, static_cast<int>(std::size(hxnr::kUniformSlots)) + 2);
    const int times = f.in.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < times; ++i) {
      if (which == 0) {
        const uint32_t a = d().next32(s->state), b = m.s->descriptor->next32(m.s->state);
        REQUIRE(!repeatable() || a == b, "%s: next32 %08x, a new stream's %08x", d().name, a, b);
      } else if (which == 1) {
        const uint64_t a = d().next64(s->state), b = m.s->descriptor->next64(m.s->state);
        REQUIRE(!repeatable() || a == b, "%s: next64 %016llx, a new stream's %016llx", d().name,
                static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
      } else if (which == 2) {
        if (slow_on_zeros(s->uniform)) return;
        const double a = s->uniform(s->state), b = m.s->uniform(m.s->state);
        REQUIRE((a > 0 && a < 1) || luma::fuzz::zero_value(d(), s->uniform, a),
                "%s: the stream's uniform gave %a", d().name, a);
        REQUIRE(!repeatable() || bits(a) == bits(b), "%s: the stream's uniform %a, a new stream's %a",
                d().name, a, b);
      } else {
        const hxnr::UniformSlotName& slot = hxnr::kUniformSlots[which - 3];
        const hxnrUniformSlot mine = d().*slot.slot, theirs = m.s->descriptor->*slot.slot;
        REQUIRE(!mine == !theirs, "%s: %s filled in one stream only", d().name, slot.name);
        if (!mine || slow_on_zeros(mine)) return;
        const double a = mine(s->state), b = theirs(m.s->state);
        expect_inside(slot, mine, a);
        REQUIRE(!repeatable() || bits(a) == bits(b), "%s: %s %a, a new stream's %a", d().name,
                slot.name, a, b);
      }
    }
    same_state = same_state && repeatable();
  }

  // A bulk form against as many calls of the slot on the model.
  void draw_bulk() {
    const int64_t count = f.in.ConsumeIntegralInRange<int64_t>(1, 300);
    std::vector<uint64_t> got(static_cast<size_t>(count)), want(static_cast<size_t>(count));
    switch (f.in.ConsumeIntegralInRange(0, 2)) {
      case 0: {
        if (slow_on_zeros(s->uniform)) return;
        std::vector<double> u(static_cast<size_t>(count));
        hxnr::UniformDraws(s->uniform, s->state).draw(u.data(), count);
        for (int64_t i = 0; i < count; ++i) {
          got[i] = bits(u[i]);
          want[i] = bits(m.s->uniform(m.s->state));
        }
        break;
      }
      case 1: {
        std::vector<uint32_t> w(static_cast<size_t>(count));
        hxnr::WordDraws32(d().next32, s->state).draw(w.data(), count);
        for (int64_t i = 0; i < count; ++i) {
          got[i] = w[i];
          want[i] = m.s->descriptor->next32(m.s->state);
        }
        break;
      }
      default:
        hxnr::WordDraws64(d().next64, s->state).draw(got.data(), count);
        for (int64_t i = 0; i < count; ++i) want[i] = m.s->descriptor->next64(m.s->state);
        break;
    }
    REQUIRE(!repeatable() || got == want, "%s: %lld bulk values differ from one call per value",
            d().name, static_cast<long long>(count));
  }

  // Position p is where p native draws after seeding leave the stream: the
  // model is a new stream that has drawn them, while nothing was loaded.
  void position() {
    const bool wide = d().set_position64 != nullptr;
    if (!wide && !d().set_position32) return;
    const uint64_t p = f.in.ConsumeBool() ? f.in.ConsumeIntegralInRange<uint64_t>(0, kPositionsDrawn)
                                          : f.in.ConsumeIntegral<uint64_t>();
    if (wide) {
      d().set_position64(s->state, p);
    } else {
      d().set_position32(s->state, static_cast<uint32_t>(p));
    }
    if (pristine && p <= kPositionsDrawn) {
      remake_model();
      for (uint64_t i = 0; i < p; ++i) wide ? (void)m.s->descriptor->next64(m.s->state)
                                            : (void)m.s->descriptor->next32(m.s->state);
      same_state = false;
    } else if (wide) {
      m.s->descriptor->set_position64(m.s->state, p);
    } else {
      m.s->descriptor->set_position32(m.s->state, static_cast<uint32_t>(p));
    }
  }

  void load() {
    const std::vector<uint8_t> bytes = f.in.ConsumeBytes<uint8_t>(f.in.ConsumeIntegralInRange(0, 40));
    const int32_t length = f.in.ConsumeBool() ? static_cast<int32_t>(bytes.size())
                                              : f.in.ConsumeIntegralInRange(-2, 40);
    const int32_t options = f.in.ConsumeIntegralInRange(0, 3);
    std::vector<uint8_t> given(bytes);
    given.resize(64);
    const int32_t a = d().load_state(s->state, given.data(), length, options);
    const int32_t b = m.s->descriptor->load_state(m.s->state, given.data(), length, options);
    REQUIRE(a == b, "%s: load_state gave %d, on a new stream %d", d().name, a, b);
    pristine = pristine && a <= 0;
    loaded = loaded || a > 0;
  }

  // A value slot, on the model through its twin of the method's own width
  // where the rules make the two the same.
  void value_slot() {
    const hxnrDescriptor& md = *m.s->descriptor;
    void* ss = s->state;
    void* ms = m.s->state;
    const uint64_t v = number(f);
    const uint32_t low = static_cast<uint32_t>(v);
    const bool seed64 = d().seed_bits > 32;
    const bool key64 = (d().flags & hxnr::kFlagKey64) != 0;
    const bool keyed = (d().flags & hxnr::kFlagTakesKey) != 0;
    const bool sub64 = (d().flags & hxnr::kFlagSubstream64) != 0;
    const bool subbed = (d().flags & hxnr::kFlagTakesSubstream) != 0;
    const bool seeded = (d().flags & hxnr::kFlagTakesSeed) != 0;
    pristine = false;
    switch (f.in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        d().seed32(ss, low);
        seeded && seed64 ? md.seed64(ms, low) : md.seed32(ms, low);
        break;
      case 1: {
        d().seed64(ss, v);
        const uint32_t fold = static_cast<uint32_t>(v ^ (v >> 32));
        seeded && !seed64 && v != 0 && fold != 0 ? md.seed32(ms, fold) : md.seed64(ms, v);
        break;
      }
      case 2: {
        const double x = real(f);
        d().seed_real(ss, x);
        const double limit = seed64 ? 0x1p64 : 0x1p32;
        if (seeded && x >= 1 && x < limit && std::floor(x) == x) {
          seed64 ? md.seed64(ms, static_cast<uint64_t>(x)) : md.seed32(ms, static_cast<uint32_t>(x));
        } else if (seeded && !(x > 0 && std::isfinite(x))) {
          // Nothing to derive a seed from: the automatic seed, as for 0.
          seed64 ? md.seed64(ms, 0) : md.seed32(ms, 0);
        } else {
          md.seed_real(ms, x);
        }
        break;
      }
      case 3:
        d().key32(ss, low);
        keyed && key64 ? md.key64(ms, low) : md.key32(ms, low);
        break;
      case 4:
        d().key64(ss, v);
        keyed && !key64 && low != 0 ? md.key32(ms, low) : md.key64(ms, v);
        break;
      case 5: {
        const double x = real(f);
        d().key_real(ss, x);
        if (keyed && x >= 1 && x < 0x1p31 && std::floor(x) == x) {
          key64 ? md.key64(ms, static_cast<uint64_t>(x)) : md.key32(ms, static_cast<uint32_t>(x));
        } else {
          md.key_real(ms, x);
        }
        break;
      }
      case 6:
        d().substream32(ss, low);
        subbed && sub64 ? md.substream64(ms, low) : md.substream32(ms, low);
        break;
      default:
        d().substream64(ss, v);
        subbed && !sub64 && low != 0 ? md.substream32(ms, low) : md.substream64(ms, v);
        break;
    }
  }

  // An advance of n native words against n draws of the model; counts no
  // method steps through word by word (above 2^40, which those methods
  // refuse) against the model's own advance, and so are the 32-bit
  // twisters: their draws skip a word that tempers to 0, which an advance
  // counts, and a loaded state, or a seeded one with many zero bits (the
  // 1998 seeding of a seed with its low bits 0), makes such words common.
  // Any other method's loaded zeros may be a state whose every word is 0,
  // which the draws repair and an advance does not.
  void advance() {
    const bool twister = (d().flags & hxnr::kFlagTwisterOrHardware) != 0;
    const bool drawn_alike = !twister && !loaded && !zero_loaded();
    // A jump over a twister's 19937 bits costs milliseconds here, where
    // the other methods' cost a fraction of that: at most one long advance
    // an input, and for a twister only one advance in sixteen is one.
    const bool twister_sized = d().state_bytes > 1024;  // the twisters' 2496 bytes
    const int odds = twister_sized ? 15 : 3;
    const bool long_jump = !jumped && f.in.ConsumeIntegralInRange(0, odds) == odds;
    jumped = jumped || long_jump;
    // A long jump is above 2^40 words, which the stepping methods refuse
    // (a count that wrapped below it would step for minutes).
    constexpr uint64_t kStepped = uint64_t{1} << 40;
    const uint64_t n = !long_jump
                           ? f.in.ConsumeIntegralInRange<uint64_t>(0, kPositionsDrawn)
                           : f.in.ConsumeIntegralInRange<uint64_t>(kStepped + 1, UINT64_MAX);
    t.host->clear_messages();
    const uint32_t a = hxnradvance(s, n);
    const bool refused = a == hxnr::kStatusAdvanceRefused || a == hxnr::kStatusAdvanceTooFar;
    REQUIRE(a == hxnr::kOk || refused, "%s: advancing %llu words gave 0x%08X", d().name,
            static_cast<unsigned long long>(n), a);
    REQUIRE(!refused || !t.host->messages().empty(), "%s: a refused advance said nothing", d().name);
    REQUIRE(repeatable() || a == hxnr::kStatusAdvanceRefused, "%s: advanced a method that repeats nothing",
            d().name);
    if (a != hxnr::kOk) return;
    // A position keeps the counter words above the one it sets, which a
    // long advance moves (FRY2X32's high word after 2^33 words): from here
    // the model takes positions itself.
    pristine = false;
    if (n <= kPositionsDrawn && drawn_alike) {
      const bool wide = (d().flags & hxnr::kFlagNative64) != 0;
      for (uint64_t i = 0; i < n; ++i)
        wide ? (void)m.s->descriptor->next64(m.s->state) : (void)m.s->descriptor->next32(m.s->state);
      same_state = false;  // a counter-based method's block is computed later than a draw computes it
    } else {
      REQUIRE(hxnradvance(m.s, n) == hxnr::kOk, "%s: the model did not advance", d().name);
    }
    t.host->clear_messages();
  }

  void dump() {
    const bool wide = f.in.ConsumeBool();
    const int32_t count = f.in.ConsumeIntegralInRange(-1, 700);
    const std::vector<std::string> a = dump_of(*t.host, s, wide, count);
    const std::vector<std::string> b = dump_of(*t.host, m.s, wide, count);
    REQUIRE(!same_state || a == b, "%s: the dump differs from a new stream's", d().name);
    const int32_t words = static_cast<int32_t>(s->working_size / (wide ? 8 : 4));
    const int32_t shown = count < 0 ? 0 : count < words ? count : words;
    const size_t lines = static_cast<size_t>((shown + 3) / 4) + (count < words ? 1 : 0);
    REQUIRE(a.size() == lines, "%s: the dump has %zu lines, not %zu", d().name, a.size(), lines);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  if (++target.inputs % kRenewEvery == 0) target.renew();
  Input f(data, size);
  ReferenceHost& host = *target.host;

  const bool vector = f.in.ConsumeBool();
  const bool hide_hardware = f.in.ConsumeIntegralInRange(0, 7) == 7;
  host.hide_rdrand(hide_hardware);
  const bool hardware = !hide_hardware && hxnr::processor_paths().rdrand;
  if (f.in.ConsumeIntegralInRange(0, 3) == 3) {
    const Request r = request(f, target);
    host.set_wide_text(luma::fuzz::kMethodSetting,
                       r.form == Request::kWide ? r.wide : luma::host::to_utf16(r.narrow));
  } else {
    host.erase(luma::fuzz::kMethodSetting);
  }

  Run run{target, f, vector, hardware};
  target.path(vector);
  run.s = f.in.ConsumeBool() ? hxnrcreate(0, 0) : hxnr::new_stream();
  if (!run.s) std::abort();
  const Request first = request(f, target);
  run.initialise(&first, numbers(f));

  for (int op = 0; op < kMaxOperations && f.in.remaining_bytes() > 0; ++op) {
    switch (f.in.ConsumeIntegralInRange(0, 10)) {
      case 0: {
        const Request r = request(f, target);
        run.initialise(&r, numbers(f));
        break;
      }
      case 1: run.initialise(nullptr, numbers(f)); break;
      case 2: run.draw_bulk(); break;
      case 3: run.position(); break;
      case 4: run.load(); break;
      case 5: run.value_slot(); break;
      case 6: run.dump(); break;
      case 7: run.advance(); break;
      default: run.draw_slot(); break;
    }
  }
  host.hide_rdrand(false);
  host.clear_messages();
  return 0;
}
