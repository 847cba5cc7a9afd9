// The routine context: its creation with the stream seeded from the host's
// `-rngseed` system option, the option-text scan behind that seed, and the
// status variables SYSRANDOM, SYSRANEND, syserr and sysinfo.
#include "routines/context.h"

#include <cmath>
#include <cstring>

#include "hxnr/diag.h"
#include "interface/host.h"
#include "interface/status.h"

namespace lumashuf {

namespace {

// The option number of the host's system option text, and its notice that a
// seed was taken from it.
constexpr int32_t kOptionText = 4163;
constexpr int32_t kNoticeSeedOption = 28;
constexpr int64_t kOptionTextCapacity = 1024;

constexpr uint8_t kNameCharacter = HOST_CLASS_UPPER | HOST_CLASS_LOWER | HOST_CLASS_DIGIT;
constexpr double kMinusPi = -3.141592653589793;

inline bool key_has(const char* key, int64_t k) { return key[k] != '\0' && key[k] != ' '; }

}  // namespace

int64_t trimmed_length(const char* text, int64_t length) {
  if (!text || length <= 0) return 0;
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (length >= 8 && memcmp(text + length - 8, kBlanks, 8) == 0) length -= 8;
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

int32_t scan_option_seed(const char* text, int64_t length, const char* key) {
  if (!text || length <= 0) return 0;
  const uint8_t* upper = g_host->upper_table;
  const uint8_t* classes = g_host->class_table;
  // Reads past the end as NUL, so the word end needs no separate test.
  auto at = [&](int64_t j) -> uint8_t { return j < length ? static_cast<uint8_t>(text[j]) : 0; };
  auto blank = [&](uint8_t c) { return c == ' ' || (classes[c] & HOST_CLASS_SEPARATOR); };

  int32_t result = 0;
  int64_t i = 0;
  while (i < length) {
    while (i < length && (classes[at(i)] & HOST_CLASS_SEPARATOR)) ++i;
    if (i >= length) break;

    int64_t k = 0;
    while (key_has(key, k) && i < length && upper[at(i)] == upper[static_cast<uint8_t>(key[k])]) {
      ++i;
      ++k;
    }
    bool key_used = !key_has(key, k);
    if (!key_used && at(i) == '*') {  // "rngs*" abbreviates the key
      ++i;
      key_used = true;
    }
    const uint8_t next = at(i);
    const bool match = key_used && !(classes[next] & kNameCharacter) && next != '_';
    if (match) result = 1;

    while (i < length && !blank(at(i))) {
      if (match && at(i) == '=') {
        ++i;
        int32_t consumed = 0;
        int32_t value = 0;
        if (i < length &&
            host_options().text_to_integer(text + i, length - i, 0, &consumed, &value) == 0) {
          result = value;
          if (consumed > 0) i += consumed < length - i ? consumed : length - i;
        }
        continue;
      }
      ++i;
    }
  }
  return result;
}

int32_t system_option_seed(const char* name, HostTaskContext* task) {
  char text[kOptionTextCapacity + 1];
  int64_t length = kOptionTextCapacity;
  if (host_options().option_text(nullptr, kOptionText, 0, 0, 0, text, &length, 0, task) != 0)
    return 0;
  if (length <= 0) return 0;
  if (length > kOptionTextCapacity) length = kOptionTextCapacity;
  text[length] = '\0';

  const char* key = name;
  if (*key == '-') {
    ++key;
    while (*key == ' ') ++key;
  }
  const int32_t result = scan_option_seed(text, length, key);
  if (result != 0) {
    host_log().mode(nullptr, -1);
    host_log().notice(nullptr, kNoticeSeedOption, 1);
    host_log().mode(nullptr, 0);
  }
  return result;
}

uint32_t create_routine_context(HostTaskContext* task) {
  auto* context = static_cast<RoutineContext*>(
      host_allocate(task->allocator, sizeof(RoutineContext), HOST_ALLOC_NEVER_FAILS));
  if (!context) return hxnr::kRoutineContextIncomplete;  // the prologue ends the call
  host_run().set_module_slot(task, HOST_MODULE_SLOT, context);

  const int32_t seed = system_option_seed("-rngseed", task);
  context->stream = hxnrcreate(static_cast<uint64_t>(static_cast<int64_t>(seed)), 0);
  if (!context->stream) return hxnr::kRoutineContextIncomplete;
  // Nobody reads this stream's status, so a stream that is not the one the
  // settings and the seed option ask for must be said where the user sees
  // it: selection warns of a method it could not install at the default
  // threshold, and a seed the method takes none of is said here.
  if (context->stream->status == hxnr::kStatusSeedNotTaken)
    hxnr::warn_by_default(hxnr::kStatusSeedNotTaken);

  context->integer = 0;
  context->real = kMinusPi;

  const uint32_t cutoff =
      host_options().option_value("YEARCUTOFF", 10, 0, 0, 0, &context->year_cutoff, 0, task);
  if (cutoff != 0) return cutoff;

  host_options().name_fill(context->host_name);
  context->host_name_length = static_cast<uint16_t>(trimmed_length(context->host_name, 8));

  context->separators =
      static_cast<uint8_t*>(host_allocate(task->allocator, 256, HOST_ALLOC_MAY_FAIL));
  if (!context->separators) return hxnr::kRoutineContextIncomplete;
  for (const char* c = kSeparatorCharacters; *c; ++c)
    context->separators[static_cast<uint8_t>(*c)] = 1;

  context->scratch = static_cast<uint8_t*>(host_allocate(task->allocator, 256, HOST_ALLOC_MAY_FAIL));
  return context->scratch ? hxnr::kOk : hxnr::kRoutineContextIncomplete;
}

void publish_seed(const hxnrStream* stream, int32_t scope) {
  HostTaskContext* task = host_run().task_context();
  HostVariableTable* table = host_variables().variable_table(task);
  char text[32];
  memset(text, ' ', sizeof text);
  // Signed on purpose: seeds of 2^63 and above show as negative numbers.
  host_options().format_integer(text, 20, "%20lld", static_cast<int64_t>(stream->seed));
  host_variables().set_character(table, "SYSRANDOM", 9, text, 20, scope, 0);

  memset(text, ' ', sizeof text);
  host_options().format_integer(text, 20, "%20lld", static_cast<int64_t>(stream->end_value));
  host_variables().set_character(table, "SYSRANEND", 9, text, 20, scope, 0);
}

void publish_call_status(HostRoutineArgumentList* list, uint32_t status, double info) {
  double error = 0;
  switch (status) {
    case hxnr::kOk: error = 0; info = std::isfinite(info) ? info : 0; break;
    case hxnr::kRoutineStatus1D801: error = 4; info = -101; break;
    case hxnr::kRoutineCannotExchange: error = 1008; info = -102; break;
    case hxnr::kRoutineStatus1D84A: error = 1012; info = -103; break;
    case hxnr::kRoutineCheckFailed: error = 1012; info = -104; break;
    case hxnr::kRoutineNoMemory: error = 1016; info = -105; break;
    default: error = 20000; info = -110; break;
  }
  HostVariableTable* table = host_variables().variable_table(list->task);
  host_variables().set_numeric(table, "syserr", 6, error, kScopeStatus, 0);
  host_variables().set_numeric(table, "sysinfo", 7, info, kScopeStatus, 0);
}

}  // namespace lumashuf
