// The reference host's services behind the C tables the module reaches:
// allocators, the run with its tasks and scratch arena, the fatal error,
// options, status variables, the log, character tables and transcoding, the
// name-value store, the message object with its catalogue, and system
// information. The C entry points find the one active host through g_active.
#include "host/reference_host.h"

#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "host/catalogue.h"
#include "host/system_information.h"
#include "host/text_format.h"

// The opaque handles of host_api.h, as this host defines them.
struct HostAllocator {
  int kind;  // luma::host::AllocatorKind
};

struct HostVariableTable {
  struct Variable {
    bool character = false;
    std::string text;
    double number = 0;
    int scope = 0;
  };
  std::map<std::string, Variable> variables;  // names upper-cased
};

namespace luma::host {

namespace {

enum AllocatorKind { kGeneral, kRegistration, kTask, kValue };

constexpr int32_t kSlotCount = 64;
constexpr int32_t kOptionText = 4163;
constexpr int32_t kSeedNotice = 28;

struct CountingValueAllocator {
  HostValueAllocator base;  // first, so a HostValueAllocator* leads back here
  int64_t allocations = 0;
  int64_t releases = 0;
};

struct Task {
  HostTaskContext context{};
  HostAllocator allocator{kTask};
  void* slots[kSlotCount] = {};
  HostVariableTable variables;
};

struct StoredValue {
  int type;
  double real = 0;
  int64_t integer = 0;
  std::u16string text;
};

struct ScratchBlock {
  uint64_t offset;
  uint64_t bytes;
  void* memory;
};

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

constexpr int kNoteSeverity = 2;  // what the log's notices are

// The host's state, one record per service.

// Memory: every block lives until released (value allocators) or until the
// host ends; fault injection refuses chosen fallible requests.
struct Memory {
  HostAllocator general{kGeneral};
  HostAllocator registration{kRegistration};
  std::unordered_set<void*> blocks;
  std::deque<CountingValueAllocator> value_allocators;
  int fail_next = 0;
  int64_t fail_at = 0;  // the fail_at-th fallible request from now fails; 0: none
  int64_t fallible_requests = 0;
  bool scratch_may_fail = false;
  int64_t allocations = 0;
  int64_t registration_requests = 0;

  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory() {
    for (void* p : blocks) std::free(p);
  }

  // Counts a fallible request and says whether fault injection refuses it.
  bool refuse_fallible() {
    ++fallible_requests;
    if (fail_at > 0 && --fail_at == 0) return true;
    if (fail_next > 0) {
      --fail_next;
      return true;
    }
    return false;
  }

  void* allocate(uint64_t bytes, bool may_fail) {
    if (may_fail && refuse_fallible()) return nullptr;
    void* p = bytes > (uint64_t{1} << 40) ? nullptr : std::calloc(1, bytes ? bytes : 1);
    if (!p) return nullptr;
    blocks.insert(p);
    ++allocations;
    return p;
  }
};

// The current run's tasks; the last one is current.
struct Tasks {
  std::deque<Task> all;

  Tasks() { start_new(); }
  Task& current() { return all.back(); }
  Task* of(const HostTaskContext* context) {
    for (Task& t : all) {
      if (&t.context == context) return &t;
    }
    return nullptr;
  }
  void start_new() {
    Task& t = all.emplace_back();
    t.context.allocator = &t.allocator;
    t.context.slots = t.slots;
    t.context.slot_count = kSlotCount;
  }
};

// The scratch arena: blocks above a mark are released back to it.
struct Scratch {
  std::vector<ScratchBlock> blocks;
  uint64_t used = 0;
  uint64_t peak = 0;

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    for (ScratchBlock& b : blocks) std::free(b.memory);
  }
};

// The fatal error, which ends the guarded call it arises in: each thread's
// calls end at their own guard.
struct Fatal {
  std::jmp_buf* guard = nullptr;
  bool raised = false;
  int32_t condition = 0;
  int64_t detail = 0;
};
thread_local Fatal t_fatal;

[[noreturn]] void raise_fatal(int32_t condition, int64_t detail, const char* outside) {
  t_fatal.raised = true;
  t_fatal.condition = condition;
  t_fatal.detail = detail;
  if (t_fatal.guard) std::longjmp(*t_fatal.guard, 1);
  std::fprintf(stderr, "lumashuf reference host: %s outside a guarded call\n", outside);
  std::abort();
}

struct Options {
  std::string text;  // option 4163
  int64_t year_cutoff = 1940;
  uint32_t year_cutoff_failure = 0;
  std::string host_name = "LUMAHOST";
};

// What the module writes: the message object's messages and the log's lines.
struct Output {
  std::vector<Message> messages;
  bool message_object_removed = false;
  std::string log;
  std::vector<ReferenceHost::LogLine> log_lines;
  int pending_class = -1;
  int notices = 0;
  bool echo = false;
  std::function<bool(int, bool)> echo_filter;

  void issue(int severity, uint32_t code, const std::u16string& text) {
    Message m{severity, code, severity_prefix(severity) + to_utf8(text)};
    if (echo && (!echo_filter || echo_filter(severity, false)))
      std::fprintf(stderr, "%s\n", m.text.c_str());
    messages.push_back(std::move(m));
  }

  void write_log(std::string line, bool notice = false) {
    if (echo && (!notice || !echo_filter || echo_filter(kNoteSeverity, true)))
      std::fprintf(stderr, "%s\n", line.c_str());
    log += line;
    log += '\n';
    log_lines.push_back({pending_class, std::move(line)});
    pending_class = -1;
  }
};

// The character tables and the locale that upper-cases wide characters.
struct Characters {
  uint8_t upper[256];
  uint8_t classes[256];
  locale_t wide_locale = nullptr;

  Characters() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      uint8_t bits = 0;
      if (c >= 'A' && c <= 'Z') bits |= HOST_CLASS_UPPER;
      if (c >= 'a' && c <= 'z') bits |= HOST_CLASS_LOWER;
      if (c >= '0' && c <= '9') bits |= HOST_CLASS_DIGIT;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') bits |= HOST_CLASS_SEPARATOR;
      classes[c] = bits;
    }
    wide_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  }
  Characters(const Characters&) = delete;
  Characters& operator=(const Characters&) = delete;
  ~Characters() {
    if (wide_locale) freelocale(wide_locale);
  }
};

// System information: the clock, the processor-information block and the
// identity record.
struct SystemInformation {
  bool rdrand_hidden = false;
  bool vector_hidden = false;
  bool clock_frozen = false;
  double frozen_reading = 0;
  alignas(8) unsigned char processor_block[kProcessorBlockBytes] = {};
  HostIdentityRecord identity{1, 0};

  SystemInformation() {
    identity.identity = static_cast<uint64_t>(getpid());
    fill_processor_block();
  }

  // The processor-information block, filled once (and again when a feature
  // is hidden or shown), as a host fills it at its start.
  void fill_processor_block() {
    host::fill_processor_block(processor_block, (rdrand_hidden ? kRdrandFeature : 0u) |
                                                    (vector_hidden ? kVectorFeatures : 0u));
  }
};

}  // namespace

struct ReferenceHost::Impl {
  // Held by every service that changes what the services read (memory,
  // tasks, the scratch arena, status variables, the store, messages and
  // log), so that the module may make and use separate streams, and serve
  // separate tasks, on separate threads at once. Recursive: a service may
  // call another's piece.
  std::recursive_mutex mutex;
  std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(mutex); }

  HostEnvironment env{};
  KernelServices kernel{};
  Memory memory;
  Tasks tasks;
  Scratch scratch;
  Options options;
  std::map<std::u16string, StoredValue> store;  // the name-value store
  Output output;
  Characters characters;
  SystemInformation system;
  int64_t math_errors = 0;  // calls of the math library's error hook

  Impl();
};

namespace {

ReferenceHost::Impl* g_active = nullptr;
// Hosts alive, oldest first: when the active one ends, the one before it
// becomes active again rather than leaving the tables without a host.
std::vector<ReferenceHost::Impl*> g_alive;

ReferenceHost::Impl& active() {
  if (!g_active) {
    std::fprintf(stderr, "lumashuf reference host: a host service was called with no host\n");
    std::abort();
  }
  return *g_active;
}

// --- Memory -----------------------------------------------------------------

void* host_allocate(HostAllocator* allocator, uint64_t bytes, uint32_t flags) {
  ReferenceHost::Impl& h = active();
  const bool may_fail = flags != HOST_ALLOC_NEVER_FAILS;
  void* p;
  {
    auto hold = h.hold();
    if (allocator && allocator->kind == kRegistration) ++h.memory.registration_requests;
    p = h.memory.allocate(bytes, may_fail);
  }
  // Memory promised never to fail is not there: end the call as a host would.
  if (!p && !may_fail) raise_fatal(1016, static_cast<int64_t>(bytes), "out of memory");
  return p;
}

void* value_allocate(HostValueAllocator* allocator, uint64_t bytes, uint32_t) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  void* p = h.memory.allocate(bytes, true);
  if (p && allocator) ++reinterpret_cast<CountingValueAllocator*>(allocator)->allocations;
  return p;
}

void value_release(HostValueAllocator* allocator, void* memory) {
  ReferenceHost::Impl& h = active();
  if (!memory) return;
  auto hold = h.hold();
  if (allocator) ++reinterpret_cast<CountingValueAllocator*>(allocator)->releases;
  // Only memory this host handed out is freed; anything else is left alone.
  if (h.memory.blocks.erase(memory)) std::free(memory);
}

const HostMemoryOps kMemoryOps = {host_allocate};
const HostValueAllocatorOps kValueOps = {value_allocate, value_release};

// --- Run ----------------------------------------------------------------------

HostTaskContext* task_context() {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  return &h.tasks.current().context;
}

void set_module_slot(HostTaskContext* task, int32_t slot, void* value) {
  if (!task) task = task_context();
  if (slot < 0 || slot >= task->slot_count || !task->slots) return;
  task->slots[slot] = value;
}

uint64_t scratch_mark() {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  return h.scratch.used;
}

void* scratch_allocate(uint64_t bytes) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  if (h.memory.scratch_may_fail && h.memory.refuse_fallible()) return nullptr;
  const uint64_t rounded = (bytes + 7) & ~uint64_t{7};
  void* p = rounded > (uint64_t{1} << 40) ? nullptr : std::calloc(1, rounded ? rounded : 8);
  if (!p) return nullptr;
  h.scratch.blocks.push_back({h.scratch.used, rounded, p});
  h.scratch.used += rounded;
  h.scratch.peak = std::max(h.scratch.peak, h.scratch.used);
  return p;
}

void scratch_release(uint64_t mark) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  if (mark > h.scratch.used) return;  // not a mark of this arena's present
  while (!h.scratch.blocks.empty() && h.scratch.blocks.back().offset >= mark) {
    std::free(h.scratch.blocks.back().memory);
    h.scratch.blocks.pop_back();
  }
  h.scratch.used = mark;
}

void fatal_error(int32_t condition, int64_t detail) {
  active();  // a fatal error without a host is the host's own fault
  char what[64];
  std::snprintf(what, sizeof what, "fatal error %d (%lld)", condition, static_cast<long long>(detail));
  raise_fatal(condition, detail, what);
}

const HostRunOps kRunOps = {task_context,     set_module_slot, scratch_mark,
                            scratch_allocate, scratch_release, fatal_error};

// --- Options ------------------------------------------------------------------

// A word of the option text as a warning shows it: quoted, and cut short
// when it is long.
std::string shown_word(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string shown = "'";
  shown.append(word.substr(0, kShown));
  shown.append(word.size() > kShown ? "...'" : "'");
  return shown;
}

bool separator(const ReferenceHost::Impl& h, char c) {
  return (h.characters.classes[static_cast<uint8_t>(c)] & HOST_CLASS_SEPARATOR) != 0;
}

// The word that starts at text: up to the first separator or the end.
std::string_view word_at(const ReferenceHost::Impl& h, std::string_view text) {
  size_t n = 0;
  while (n < text.size() && !separator(h, text[n])) ++n;
  return text.substr(0, n);
}

// A value is joined to its name by '=' inside one word; a '=' at either end
// of a word has lost one of them (`rngseed=`, `rngseed = 5`), which would
// otherwise pass unseen: the module never reaches a number to convert.
void check_equals_signs(ReferenceHost::Impl& h, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (separator(h, text[i])) {
      ++i;
      continue;
    }
    const std::string_view word = word_at(h, text.substr(i));
    i += word.size();
    if (word == "=") {
      h.output.write_log("WARNING: A '=' stands alone in the system option text; a value follows its "
                  "name and '=' without blanks.");
    } else if (word.front() == '=') {
      h.output.write_log("WARNING: " + shown_word(word) + " in the system option text has no name before "
                  "its '='.");
    } else if (word.back() == '=') {
      h.output.write_log("WARNING: " + shown_word(word) + " in the system option text has no value after "
                  "its '='.");
    }
  }
}

// The system option text, in whole words. A text longer than the caller's
// buffer is cut before the first word that does not fit, so that no word
// (a seed's digits above all) reaches the caller cut short, and the host
// says which words were left out; the caller still reads every word it was
// given instead of losing the whole text to a refusal.
uint32_t option_text(const char*, int32_t option, int64_t, int64_t, int64_t, char* buffer,
                     int64_t* length, int64_t, HostTaskContext*) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  if (option != kOptionText) return kHostStatusUnknown;
  if (!length || *length < 0 || (!buffer && *length > 0)) return kHostStatusInvalid;
  const std::string_view text = h.options.text;
  size_t n = text.size();
  if (n > static_cast<uint64_t>(*length)) {
    n = static_cast<size_t>(*length);
    if (!separator(h, text[n])) {
      while (n > 0 && !separator(h, text[n - 1])) --n;
    }
    size_t dropped = n;
    while (dropped < text.size() && separator(h, text[dropped])) ++dropped;
    if (dropped < text.size()) {
      h.output.write_log("WARNING: The system option text has " + std::to_string(text.size()) +
                  " characters, and a module reads at most " + std::to_string(*length) +
                  ": the words from " + shown_word(word_at(h, text.substr(dropped))) +
                  " on (character " + std::to_string(dropped + 1) + ") were not given to it.");
    }
  }
  check_equals_signs(h, text.substr(0, n));
  if (n > 0) std::memcpy(buffer, text.data(), n);
  *length = static_cast<int64_t>(n);
  return 0;
}

uint32_t option_value(const char* name, int64_t name_length, int64_t, int64_t, int64_t,
                      void* result, int64_t, HostTaskContext*) {
  ReferenceHost::Impl& h = active();
  if (!name || !result || name_length < 0) return kHostStatusInvalid;
  if (upper_ascii(std::string_view(name, static_cast<size_t>(name_length))) != "YEARCUTOFF") {
    return kHostStatusUnknown;
  }
  if (h.options.year_cutoff_failure != 0) return h.options.year_cutoff_failure;
  std::memcpy(result, &h.options.year_cutoff, sizeof h.options.year_cutoff);
  return 0;
}

void name_fill(char field[8]) {
  const std::string& name = active().options.host_name;
  for (size_t i = 0; i < 8; ++i) field[i] = i < name.size() ? name[i] : ' ';
}

// A signed decimal integer of 32 bits at text. What cannot be read as one
// is also said in the log, naming the text: the caller (the module's seed
// scan) then follows its own rules without a word of its own, and the user
// would not learn that the number was never read. An empty word (a blank
// right after '=') is left to the option text's own check.
int32_t text_to_integer(const char* text, int64_t length, int32_t, int32_t* consumed,
                        int32_t* value) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  if (consumed) *consumed = 0;
  if (value) *value = 0;
  if (!text || length <= 0 || !consumed || !value) return static_cast<int32_t>(kHostStatusInvalid);
  const std::string_view word = word_at(h, std::string_view(text, static_cast<size_t>(length)));
  int64_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  const int64_t first_digit = i;
  int64_t magnitude = 0;
  bool overflow = false;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i++] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) overflow = true, magnitude = int64_t{INT32_MAX} + 1;
  }
  if (i == first_digit) {
    if (!word.empty()) h.output.write_log("WARNING: " + shown_word(word) + " cannot be read as a number.");
    return static_cast<int32_t>(kHostStatusNoDigits);
  }
  int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX) overflow = true, v = INT32_MAX;
  *consumed = static_cast<int32_t>(i);
  *value = static_cast<int32_t>(v);
  if (overflow) {
    h.output.write_log("WARNING: " + shown_word(word) + " cannot be read as a number from -2147483648 to "
                "2147483647.");
    return static_cast<int32_t>(kHostStatusOverflow);
  }
  if (static_cast<size_t>(i) < word.size()) {
    h.output.write_log("WARNING: " + shown_word(word) + " cannot be read as a number; only its start " +
                shown_word(word.substr(0, static_cast<size_t>(i))) + " was read.");
  }
  return 0;
}

// Only a single integer conversion is accepted as a format: the format is
// handed to snprintf with one 64-bit argument.
bool integer_format(const char* format, std::string* conversion) {
  if (!format || format[0] != '%') return false;
  size_t i = 1;
  std::string s = "%";
  while (std::strchr("-+ #0", format[i]) && format[i]) s += format[i++];
  while (format[i] >= '0' && format[i] <= '9') s += format[i++];
  if (format[i] == '.') {
    s += format[i++];
    while (format[i] >= '0' && format[i] <= '9') s += format[i++];
  }
  while (format[i] == 'l' || format[i] == 'j' || format[i] == 'q') ++i;
  if (!format[i] || !std::strchr("dixXuo", format[i]) || format[i + 1]) return false;
  s += "ll";
  s += format[i];
  *conversion = s;
  return s.size() < 32;
}

int32_t format_integer(char* buffer, int32_t width, const char* format, int64_t value) {
  std::string conversion;
  if (!buffer || width < 0 || !integer_format(format, &conversion)) {
    return static_cast<int32_t>(kHostStatusInvalid);
  }
  char text[128];
  int n = std::snprintf(text, sizeof text, conversion.c_str(), static_cast<long long>(value));
  if (n < 0 || n >= static_cast<int>(sizeof text) || n > width) {
    std::memset(buffer, '*', static_cast<size_t>(width));  // does not fit: shown as such
    return static_cast<int32_t>(kHostStatusTruncated);
  }
  // Right-aligned in exactly width characters.
  std::memset(buffer, ' ', static_cast<size_t>(width - n));
  std::memcpy(buffer + (width - n), text, static_cast<size_t>(n));
  return 0;
}

const HostOptionOps kOptionOps = {option_text, option_value, name_fill, text_to_integer,
                                  format_integer};

// --- Status variables ---------------------------------------------------------

HostVariableTable* variable_table(HostTaskContext* context) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  Task* t = context ? h.tasks.of(context) : &h.tasks.current();
  return t ? &t->variables : nullptr;
}

uint32_t set_character(HostVariableTable* table, const char* name, int32_t name_length,
                       const char* text, int32_t text_length, int32_t scope, int32_t) {
  if (!table || !name || name_length <= 0 || text_length < 0 || (!text && text_length > 0)) {
    return kHostStatusInvalid;
  }
  auto hold = active().hold();
  auto& v = table->variables[upper_ascii(std::string_view(name, static_cast<size_t>(name_length)))];
  v.character = true;
  v.text.assign(text ? text : "", static_cast<size_t>(text_length));
  v.number = 0;
  v.scope = scope;
  return 0;
}

uint32_t set_numeric(HostVariableTable* table, const char* name, int32_t name_length, double value,
                     int32_t scope, int32_t) {
  if (!table || !name || name_length <= 0) return kHostStatusInvalid;
  auto hold = active().hold();
  auto& v = table->variables[upper_ascii(std::string_view(name, static_cast<size_t>(name_length)))];
  v.character = false;
  v.text.clear();
  v.number = value;
  v.scope = scope;
  return 0;
}

const HostVariableOps kVariableOps = {variable_table, set_character, set_numeric};

// --- Log ------------------------------------------------------------------------

void log_mode(void*, int32_t) {}

void log_directive(const char*, int32_t message_class) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  h.output.pending_class = message_class;
}

void log_write(HostTaskContext*, const char* text, int64_t length) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  if (!text || length < 0) length = 0;
  h.output.write_log(std::string(text ? text : "", static_cast<size_t>(length)));
}

void log_notice(void*, int32_t notice, int32_t) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  ++h.output.notices;
  if (notice == kSeedNotice) {
    h.output.write_log("NOTE: The random-number seed was taken from the RNGSEED system option.", true);
  } else {
    h.output.write_log("NOTE: Notice " + std::to_string(notice) + ".", true);
  }
}

const HostLogOps kLogOps = {log_mode, log_directive, log_write, log_notice};

// --- Text -----------------------------------------------------------------------

uint32_t to_host_text(const HostWideChar* wide, int64_t bytes, char* buffer, int64_t capacity,
                      int64_t* out_length, void*) {
  if (out_length) *out_length = 0;
  if (bytes < 0 || capacity < 0 || !out_length || (!wide && bytes > 0) ||
      (!buffer && capacity > 0)) {
    return kHostStatusInvalid;
  }
  std::string text = to_utf8(std::u16string_view(wide ? wide : u"", static_cast<size_t>(bytes / 2)));
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity));
  // Never cut a character in two.
  while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  *out_length = static_cast<int64_t>(n);
  return n < text.size() ? kHostStatusTruncated : 0;
}

const HostTextOps kTextOps = {to_host_text};

void math_error(void*) {
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  ++h.math_errors;
}

const HostMathOps kMathOps = {math_error};

// --- Name-value store -------------------------------------------------------------

bool store_key(const HostWideChar* key, int64_t length, std::u16string* out) {
  if (!key) return false;
  if (length <= 0) {
    length = 0;
    while (key[length]) ++length;
  }
  out->assign(key, static_cast<size_t>(length));
  return true;
}

int32_t store_test(const HostWideChar* key, int64_t length) {
  std::u16string k;
  if (!store_key(key, length, &k)) return 0;
  ReferenceHost::Impl& h = active();
  auto hold = h.hold();
  return h.store.count(k) ? 1 : 0;
}

uint32_t store_get(const HostWideChar* key, int64_t length, int32_t type, void* buffer,
                   int64_t* bytes) {
  ReferenceHost::Impl& h = active();
  std::u16string k;
  if (!store_key(key, length, &k) || !bytes || *bytes < 0 || (!buffer && *bytes > 0)) {
    return kHostStatusInvalid;
  }
  auto hold = h.hold();
  auto it = h.store.find(k);
  if (it == h.store.end()) return HOST_STATUS_ABSENT;
  const StoredValue& v = it->second;
  if (type != HOST_VALUE_REAL && type != HOST_VALUE_INTEGER && type != HOST_VALUE_TEXT) {
    return kHostStatusInvalid;
  }
  if (v.type != type) return HOST_STATUS_WRONG_TYPE2;
  if (type == HOST_VALUE_TEXT) {
    int64_t n = std::min<int64_t>(*bytes, static_cast<int64_t>(v.text.size() * 2)) & ~int64_t{1};
    if (n > 0) std::memcpy(buffer, v.text.data(), static_cast<size_t>(n));
    *bytes = n;
    return 0;
  }
  if (*bytes < 8) return kHostStatusTruncated;
  if (type == HOST_VALUE_REAL) {
    std::memcpy(buffer, &v.real, 8);
  } else {
    std::memcpy(buffer, &v.integer, 8);
  }
  *bytes = 8;
  return 0;
}

uint32_t store_set(const HostWideChar* key, int64_t length, int32_t, int32_t type,
                   const void* value, int64_t bytes, int64_t, int64_t) {
  ReferenceHost::Impl& h = active();
  std::u16string k;
  if (!store_key(key, length, &k) || bytes < 0 || (!value && bytes > 0)) return kHostStatusInvalid;
  StoredValue v{type};
  if (type == HOST_VALUE_TEXT) {
    if (bytes % 2 != 0) return kHostStatusInvalid;
    v.text.assign(static_cast<const char16_t*>(value ? value : u""), static_cast<size_t>(bytes / 2));
  } else if (type == HOST_VALUE_REAL || type == HOST_VALUE_INTEGER) {
    if (bytes != 8) return kHostStatusInvalid;
    std::memcpy(type == HOST_VALUE_REAL ? static_cast<void*>(&v.real) : &v.integer, value, 8);
  } else {
    return kHostStatusInvalid;
  }
  auto hold = h.hold();
  auto it = h.store.find(k);
  if (it != h.store.end() && it->second.type != type) return HOST_STATUS_WRONG_TYPE2;
  h.store[k] = std::move(v);
  return 0;
}

const HostNameValueOps kNameValueOps = {store_test, store_get, store_set};

// --- Message object -----------------------------------------------------------------

uint32_t message_print(int32_t severity, const HostWideChar* format, int32_t, va_list args) {
  ReferenceHost::Impl& h = active();
  if (!format) return kHostStatusInvalid;
  std::u16string text = format_with(format, args);
  auto hold = h.hold();
  h.output.issue(severity, 0, text);
  return 0;
}

uint32_t message_format(uint32_t code, HostWideChar* buffer, int64_t capacity, int64_t* length,
                        va_list args) {
  if (!buffer || !length || capacity < 0) return kHostStatusInvalid;
  const int64_t room = std::min(capacity, *length < 0 ? 0 : *length);
  return copy_wide(catalogue_with(code, args), buffer, room, length) ? 0 : kHostStatusTruncated;
}

uint32_t message_wide_format(const HostWideChar* format, int32_t, HostWideChar* buffer,
                             int64_t capacity, int64_t* out_length, va_list args) {
  if (!format || !buffer || !out_length || capacity < 0) return kHostStatusInvalid;
  return copy_wide(format_with(format, args), buffer, capacity, out_length) ? 0
                                                                           : kHostStatusTruncated;
}

uint32_t message_by_code(int32_t severity, uint32_t code, va_list args) {
  ReferenceHost::Impl& h = active();
  std::u16string text = catalogue_with(code, args);
  auto hold = h.hold();
  h.output.issue(severity, code, text);
  return 0;
}

const HostMessageOps kMessageOps = {message_print, message_format, message_wide_format,
                                    message_by_code};

// --- System information -------------------------------------------------------------

uint32_t system_information(int64_t, void* buffer, uint32_t selector) {
  ReferenceHost::Impl& h = active();
  // Only a clock reading reads the clock: the processor's features are
  // asked for at every hardware draw.
  const double clock = selector != HOST_SYSINFO_CLOCK ? 0.0
                       : h.system.clock_frozen        ? h.system.frozen_reading
                                                      : clock_seconds();
  return answer_system_information(buffer, selector, clock, h.system.processor_block);
}

const HostIdentityRecord* identity() { return &active().system.identity; }

uint32_t wide_upper(uint32_t character, int32_t) {
  ReferenceHost::Impl& h = active();
  if (character < 128) {
    return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
  }
  if (h.characters.wide_locale) return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(character), h.characters.wide_locale));
  // Without a UTF-8 locale: Latin-1, Greek and Cyrillic small letters.
  if ((character >= 0xE0 && character <= 0xFE && character != 0xF7)) return character - 0x20;
  if (character == 0xFF) return 0x178;
  if (character >= 0x3B1 && character <= 0x3C9 && character != 0x3C2) return character - 0x20;
  if (character == 0x3C2) return 0x3A3;
  if (character >= 0x430 && character <= 0x44F) return character - 0x20;
  if (character >= 0x450 && character <= 0x45F) return character - 0x50;
  return character;
}

uint32_t to_wide_text(const char* text, int64_t length, HostWideChar* buffer,
                      int64_t capacity_bytes, int64_t* out_bytes, int32_t) {
  return to_wide_text_service(text, length, buffer, capacity_bytes, out_bytes);
}

}  // namespace

ReferenceHost::Impl::Impl() {
  kernel.name_value = &kNameValueOps;
  kernel.message = &kMessageOps;
  kernel.system_information = system_information;
  kernel.identity = luma::host::identity;
  kernel.wide_upper = luma::host::wide_upper;
  kernel.to_wide_text = luma::host::to_wide_text;
  env.memory = &kMemoryOps;
  env.general_allocator = &memory.general;
  env.registration_allocator = &memory.registration;
  env.run = &kRunOps;
  env.options = &kOptionOps;
  env.variables = &kVariableOps;
  env.log = &kLogOps;
  env.text = &kTextOps;
  env.math = &kMathOps;
  env.upper_table = characters.upper;
  env.class_table = characters.classes;
  env.kernel = &kernel;
}

// --- The C++ side -------------------------------------------------------------------

ReferenceHost::ReferenceHost() : impl_(new Impl) {
  g_alive.push_back(impl_);
  g_active = impl_;
}

ReferenceHost::~ReferenceHost() {
  g_alive.erase(std::find(g_alive.begin(), g_alive.end(), impl_));
  g_active = g_alive.empty() ? nullptr : g_alive.back();
  delete impl_;
}

HostEnvironment* ReferenceHost::env() { return &impl_->env; }

void ReferenceHost::fail_next_allocations(int n) { impl_->memory.fail_next = std::max(n, 0); }
int64_t ReferenceHost::allocations() const { return impl_->memory.allocations; }
void ReferenceHost::fail_allocation(int64_t k) { impl_->memory.fail_at = std::max<int64_t>(k, 0); }
int64_t ReferenceHost::fallible_requests() const { return impl_->memory.fallible_requests; }
void ReferenceHost::scratch_may_fail(bool may_fail) { impl_->memory.scratch_may_fail = may_fail; }
size_t ReferenceHost::live_blocks() const { return impl_->memory.blocks.size(); }
bool ReferenceHost::owns(const void* block) const {
  return impl_->memory.blocks.count(const_cast<void*>(block)) != 0;
}
int64_t ReferenceHost::registration_allocations() const { return impl_->memory.registration_requests; }
int64_t ReferenceHost::blocks_in_use() const { return static_cast<int64_t>(impl_->memory.blocks.size()); }

void ReferenceHost::discard(HostRoutineArgumentList* list) {
  if (!list) return;
  if (list->check_record && impl_->memory.blocks.erase(list->check_record)) std::free(list->check_record);
  list->check_record = nullptr;
  list->task = nullptr;
}

HostValueAllocator* ReferenceHost::make_value_allocator() {
  CountingValueAllocator& a = impl_->memory.value_allocators.emplace_back();
  a.base.ops = &kValueOps;
  return &a.base;
}

int64_t ReferenceHost::value_allocations(const HostValueAllocator* allocator) const {
  return allocator ? reinterpret_cast<const CountingValueAllocator*>(allocator)->allocations : 0;
}

int64_t ReferenceHost::value_releases(const HostValueAllocator* allocator) const {
  return allocator ? reinterpret_cast<const CountingValueAllocator*>(allocator)->releases : 0;
}

HostTaskContext* ReferenceHost::task() { return &impl_->tasks.current().context; }
void ReferenceHost::new_task() { impl_->tasks.start_new(); }

bool ReferenceHost::run_guarded(void (*fn)(void*), void* ctx) {
  std::jmp_buf here;
  std::jmp_buf* outer = t_fatal.guard;
  t_fatal.guard = &here;
  t_fatal.raised = false;
  bool completed = true;
  if (setjmp(here) == 0) {
    fn(ctx);
  } else {
    completed = false;
  }
  t_fatal.guard = outer;
  return completed;
}

bool ReferenceHost::fatal_raised() const { return t_fatal.raised; }
int32_t ReferenceHost::fatal_condition() const { return t_fatal.condition; }
int64_t ReferenceHost::fatal_detail() const { return t_fatal.detail; }

uint64_t ReferenceHost::scratch_in_use() const { return impl_->scratch.used; }
uint64_t ReferenceHost::scratch_peak() const { return impl_->scratch.peak; }

void ReferenceHost::set_option_text(std::string text) { impl_->options.text = std::move(text); }
void ReferenceHost::set_year_cutoff(int64_t value) { impl_->options.year_cutoff = value; }
void ReferenceHost::fail_year_cutoff(uint32_t status) { impl_->options.year_cutoff_failure = status; }
void ReferenceHost::set_host_name(std::string name) { impl_->options.host_name = std::move(name); }

void ReferenceHost::set_text(std::string_view name, std::string_view value) {
  impl_->store[to_utf16(name)] = StoredValue{HOST_VALUE_TEXT, 0, 0, to_utf16(value)};
}
void ReferenceHost::set_integer(std::string_view name, int64_t value) {
  impl_->store[to_utf16(name)] = StoredValue{HOST_VALUE_INTEGER, 0, value, {}};
}
void ReferenceHost::set_real(std::string_view name, double value) {
  impl_->store[to_utf16(name)] = StoredValue{HOST_VALUE_REAL, value, 0, {}};
}
void ReferenceHost::set_wide_text(std::string_view name, std::u16string value) {
  impl_->store[to_utf16(name)] = StoredValue{HOST_VALUE_TEXT, 0, 0, std::move(value)};
}
void ReferenceHost::erase(std::string_view name) { impl_->store.erase(to_utf16(name)); }
bool ReferenceHost::has(std::string_view name) const {
  return impl_->store.count(to_utf16(name)) != 0;
}

std::optional<std::string> ReferenceHost::text(std::string_view name) const {
  auto it = impl_->store.find(to_utf16(name));
  if (it == impl_->store.end() || it->second.type != HOST_VALUE_TEXT) return std::nullopt;
  return to_utf8(it->second.text);
}
std::optional<std::u16string> ReferenceHost::wide_text(std::string_view name) const {
  auto it = impl_->store.find(to_utf16(name));
  if (it == impl_->store.end() || it->second.type != HOST_VALUE_TEXT) return std::nullopt;
  return it->second.text;
}
std::optional<int64_t> ReferenceHost::integer(std::string_view name) const {
  auto it = impl_->store.find(to_utf16(name));
  if (it == impl_->store.end() || it->second.type != HOST_VALUE_INTEGER) return std::nullopt;
  return it->second.integer;
}
std::optional<double> ReferenceHost::real(std::string_view name) const {
  auto it = impl_->store.find(to_utf16(name));
  if (it == impl_->store.end() || it->second.type != HOST_VALUE_REAL) return std::nullopt;
  return it->second.real;
}

const std::vector<Message>& ReferenceHost::messages() const { return impl_->output.messages; }
std::vector<uint32_t> ReferenceHost::message_codes() const {
  std::vector<uint32_t> codes;
  for (const Message& m : impl_->output.messages) codes.push_back(m.code);
  return codes;
}
void ReferenceHost::clear_messages() { impl_->output.messages.clear(); }
void ReferenceHost::remove_message_object(bool removed) {
  impl_->output.message_object_removed = removed;
  impl_->kernel.message = removed ? nullptr : &kMessageOps;
}
const std::string& ReferenceHost::log() const { return impl_->output.log; }
int ReferenceHost::notices() const { return impl_->output.notices; }
const std::vector<ReferenceHost::LogLine>& ReferenceHost::log_lines() const {
  return impl_->output.log_lines;
}
void ReferenceHost::clear_log() {
  impl_->output.log.clear();
  impl_->output.log_lines.clear();
  impl_->output.notices = 0;
}
void ReferenceHost::set_echo(bool echo) { impl_->output.echo = echo; }
void ReferenceHost::set_echo_filter(std::function<bool(int, bool)> shown) {
  impl_->output.echo_filter = std::move(shown);
}

std::optional<std::string> ReferenceHost::character_variable(std::string_view name) const {
  const auto& vars = impl_->tasks.current().variables.variables;
  auto it = vars.find(upper_ascii(name));
  if (it == vars.end() || !it->second.character) return std::nullopt;
  return it->second.text;
}
std::optional<double> ReferenceHost::numeric_variable(std::string_view name) const {
  const auto& vars = impl_->tasks.current().variables.variables;
  auto it = vars.find(upper_ascii(name));
  if (it == vars.end() || it->second.character) return std::nullopt;
  return it->second.number;
}
std::optional<int> ReferenceHost::variable_scope(std::string_view name) const {
  const auto& vars = impl_->tasks.current().variables.variables;
  auto it = vars.find(upper_ascii(name));
  if (it == vars.end()) return std::nullopt;
  return it->second.scope;
}

void ReferenceHost::hide_rdrand(bool hidden) {
  impl_->system.rdrand_hidden = hidden;
  impl_->system.fill_processor_block();
}
void ReferenceHost::hide_vector_features(bool hidden) {
  impl_->system.vector_hidden = hidden;
  impl_->system.fill_processor_block();
}
void ReferenceHost::freeze_clock(bool frozen) {
  impl_->system.clock_frozen = frozen;
  if (frozen) impl_->system.frozen_reading = clock_seconds();
}
int64_t ReferenceHost::math_errors() const { return impl_->math_errors; }

std::string ReferenceHost::catalogue_text(uint32_t code) {
  FormatArguments none;
  return to_utf8(catalogue_message(code, none));
}

}  // namespace luma::host
