// The library's single message entry and the accessors of its settings in the
// host's name-value store. Nothing is cached: every message reads the
// settings afresh, so a user's change takes effect at the next message, and
// the two message budgets live in the store where every stream shares them.
#include "hxnr/diag.h"

#include <cstdarg>

#include "hxnr/letter_case.h"
#include "interface/host.h"
#include "interface/status.h"

namespace hxnr {

const Keyword kSeverityKeywords[] = {
    {u"ERROR", kSeverityError},     {u"ERRORS", kSeverityError}, {u"WARN", kSeverityWarning},
    {u"WARNING", kSeverityWarning}, {u"WARNINGS", kSeverityWarning}, {u"NOTE", kSeverityNote},
    {u"NOTES", kSeverityNote},      {u"YES", kSeverityNote},     {u"INFO", kSeverityInfo},
    {u"ALL", kSeverityAll},         {nullptr, 0},
};

const Keyword kThresholdKeywords[] = {
    {u"NO", kSeverityNone},         {u"NONE", kSeverityNone},        {u"ERROR", kSeverityError},
    {u"ERRORS", kSeverityError},    {u"WARN", kSeverityWarning},     {u"WARNING", kSeverityWarning},
    {u"WARNINGS", kSeverityWarning}, {u"NOTE", kSeverityNote},       {u"NOTES", kSeverityNote},
    {u"YES", kSeverityNote},        {u"INFO", kSeverityInfo},        {u"ALL", kSeverityAll},
    {nullptr, 0},
};

}  // namespace hxnr

namespace {

using lumashuf::g_kernel;
using lumashuf::host_message_by_code;
using lumashuf::host_message_print;

// A keyword setting or a counter text never needs more than this.
constexpr int32_t kSettingTextCapacity = 100;  // 99 characters and the terminator
constexpr int64_t kCounterUnread = -666;
constexpr double kCounterBound = 9007199254740992.0;  // 2^53
constexpr int64_t kCounterBoundInteger = 9007199254740992;

int32_t measured(const char16_t* name, int32_t length) {
  return length >= 1 ? length : hxnr::wide_length(name);
}

const HostNameValueOps* store() { return g_kernel ? g_kernel->name_value : nullptr; }

bool debugging() {
  const HostNameValueOps* ops = store();
  if (!ops) return false;
  return ops->test(hxnr::kSettingDebug, hxnr::wide_length(hxnr::kSettingDebug)) != 0;
}

bool is_wrong_type(uint32_t status) {
  return status == HOST_STATUS_WRONG_TYPE || status == HOST_STATUS_WRONG_TYPE2;
}

// The uniform report of a failed store operation: a line naming the host
// operation, the setting and the accessor, then the host's status itself, and
// the status of printing the line if that failed too.
void report_store_failure(const char16_t* operation, const char16_t* name, int32_t length,
                          const char* accessor, uint32_t status) {
  uint32_t printed = host_message_print(hxnr::kSeverityError, u"%s failed for %.*S in %hs",
                                        operation, length, name, accessor);
  host_message_by_code(hxnr::kSeverityError, status);
  if (printed != 0) host_message_by_code(hxnr::kSeverityError, printed);
}

// Reads a text setting into buffer[capacity]; the accessor's name goes into
// failure and trace lines. With `other_type`, a value stored with another
// type is no failure: it is told there, and the caller reports it.
int32_t read_text(const char16_t* name, int32_t length, char16_t* buffer, int32_t capacity,
                  bool trace, bool* other_type = nullptr) {
  if (!buffer || capacity < 1) return 0;
  buffer[0] = 0;
  const HostNameValueOps* ops = store();
  if (!ops || capacity < 2) return 0;
  int64_t requested = 2 * static_cast<int64_t>(capacity) - 2;
  int64_t bytes = requested;
  uint32_t status = ops->get(name, length, HOST_VALUE_TEXT, buffer, &bytes);
  int32_t count = 0;
  if (status == 0) {
    // A host that claims more than was asked for must not push the
    // terminator past the buffer.
    if (bytes < 0) bytes = 0;
    if (bytes > requested) bytes = requested;
    count = static_cast<int32_t>(bytes / 2);
    buffer[count] = 0;
  } else {
    buffer[0] = 0;
    if (other_type && is_wrong_type(status))
      *other_type = true;
    else if (status != HOST_STATUS_ABSENT)
      report_store_failure(u"hxNameValueGet", name, length, "hxnrtget", status);
  }
  if (trace) host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)='%s'", "hxnrtget", length, name,
                                buffer);
  return count;
}

// A keyword setting's character upper-cased: by the host's wide upper case
// above ASCII where the host offers one, else by the library's own mapping
// (hxnr/letter_case.h), which selection shares.
char16_t keyword_upper_case(char16_t c) {
  if (c >= 128 && g_kernel && g_kernel->wide_upper) {
    uint32_t upper = g_kernel->wide_upper(c, 1);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
  }
  return hxnr::upper_case(c);
}

bool same_text(const char16_t* a, const char16_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A counter stored as text: blanks, an optional sign, digits, an optional
// point followed only by zeros, blanks, end. Positive values beyond 2^53
// saturate there; negative ones are refused rather than guessed at.
bool parse_counter(const char16_t* text, int32_t n, int64_t* value) {
  int32_t i = 0;
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= n || text[i] < u'0' || text[i] > u'9') return false;
  double accumulated = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    accumulated = accumulated * 10 + (text[i++] - u'0');
    if (accumulated > kCounterBound) {
      if (negative) return false;
      *value = kCounterBoundInteger;
      return true;
    }
  }
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && text[i] == u'0') ++i;
  }
  while (i < n && text[i] == u' ') ++i;
  if (i != n) return false;
  int64_t whole = static_cast<int64_t>(accumulated);
  *value = negative ? -whole : whole;
  return true;
}

// Decimal text of v, for a host whose formatter is unavailable.
int32_t format_decimal(int64_t v, char16_t* out) {
  char16_t digits[24];
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int32_t n = 0;
  do {  // at most 20 digits: the magnitude is divided by 10 each time
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int32_t length = 0;
  if (v < 0) out[length++] = u'-';
  while (n > 0) out[length++] = digits[--n];
  out[length] = 0;
  return length;
}

}  // namespace

namespace {

// The threshold and budget of a message filtered as `filtered_as`: 0 when
// it is suppressed or its budget spent, else the severity it is issued at
// (a note for everything filtered as a note or below, else `severity`).
int32_t admitted(int32_t severity, int32_t filtered_as) {
  int32_t threshold =
      hxnrlook(hxnr::kSettingMessages, 0, hxnr::kSeverityError, hxnr::kThresholdKeywords);
  // The threshold comes before the budget so that a suppressed message
  // costs no counter update.
  if (filtered_as < threshold) return 0;
  if (filtered_as <= hxnr::kSeverityNote)
    return hxnrlimit(hxnr::kSettingNoteLimit, 0, 100) < 0 ? 0 : hxnr::kSeverityNote;
  return hxnrlimit(hxnr::kSettingErrorLimit, 0, 100) < 0 ? 0 : severity;
}

// Issues a message at the severity `admit()` gives, unless that is 0. The
// settings are read only when the host has a message object: without one
// nothing is issued, and no budget may be counted down for it. A status of
// the host's in issuing is reported too, and returned.
template <class Admit>
uint32_t issue_admitted(Admit admit, uint32_t code, va_list args) {
  const HostMessageOps* messages = lumashuf::host_messages();
  if (!messages) return 0;
  const int32_t issued = admit();
  if (issued == 0) return 0;
  uint32_t status = messages->by_code(issued, code, args);
  if (status != 0) host_message_by_code(hxnr::kSeverityError, status);
  return status;
}

}  // namespace

int32_t hxnr::admitted_severity(int32_t severity) {
  if (severity < hxnr::kSeverityNote)
    severity = hxnrlook(hxnr::kSettingSeverity, 0, severity, hxnr::kSeverityKeywords);
  return admitted(severity, severity);
}

uint32_t hxnrmsg(int32_t severity, uint32_t code, ...) {
  va_list args;
  va_start(args, code);
  const uint32_t status =
      issue_admitted([severity] { return hxnr::admitted_severity(severity); }, code, args);
  va_end(args);
  return status;
}

uint32_t hxnr::warn_by_default(uint32_t code, ...) {
  va_list args;
  va_start(args, code);
  const uint32_t status =
      issue_admitted([] { return admitted(kSeverityWarning, kSeverityError); }, code, args);
  va_end(args);
  return status;
}

int32_t hxnrtget(const char16_t* name, int32_t length, char16_t* buffer, int32_t capacity) {
  bool trace = debugging();
  return read_text(name, measured(name, length), buffer, capacity, trace);
}

int32_t hxnr::read_text_setting(const char16_t* name, char16_t* buffer, int32_t capacity,
                                NumberSetting* number) {
  const int32_t length = hxnr::wide_length(name);
  bool other_type = false;
  const int32_t n = read_text(name, length, buffer, capacity, debugging(), &other_type);
  number->type = 0;
  number->length = 0;
  const HostNameValueOps* ops = store();
  if (!other_type || !ops) return n;
  int64_t integer = 0;
  int64_t bytes = sizeof integer;
  if (ops->get(name, length, HOST_VALUE_INTEGER, &integer, &bytes) == 0) {
    number->type = HOST_VALUE_INTEGER;
    number->length = format_decimal(integer, number->text);
    return 0;
  }
  double real = 0;
  bytes = sizeof real;
  if (ops->get(name, length, HOST_VALUE_REAL, &real, &bytes) != 0) return 0;
  number->type = HOST_VALUE_REAL;
  int64_t formatted = 0;
  if (lumashuf::host_wide_format(u"%.17g", number->text, NumberSetting::kCapacity, &formatted,
                                 real) != 0 ||
      formatted <= 0 || formatted >= NumberSetting::kCapacity) {
    formatted = 0;  // the kind alone, without a formatter to show the value
  }
  number->text[formatted] = 0;
  number->length = static_cast<int32_t>(formatted);
  return 0;
}

double hxnrdget(const char16_t* name, int32_t length, double fallback) {
  bool trace = debugging();
  length = measured(name, length);
  double value = fallback;
  if (const HostNameValueOps* ops = store()) {
    int64_t bytes = sizeof value;
    uint32_t status = ops->get(name, length, HOST_VALUE_REAL, &value, &bytes);
    if (status != 0) {
      value = fallback;
      if (status != HOST_STATUS_ABSENT)
        report_store_failure(u"hxNameValueGet", name, length, "hxnrdget", status);
    }
  }
  if (trace)
    host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)=%20g", "hxnrdget", length, name, value);
  return value;
}

int32_t hxnrlook(const char16_t* name, int32_t length, int32_t fallback,
                 const hxnr::Keyword* table) {
  bool trace = debugging();
  length = measured(name, length);
  char16_t value[kSettingTextCapacity];
  int32_t n = read_text(name, length, value, kSettingTextCapacity, trace);
  while (n > 0 && value[n - 1] == u' ') --n;
  if (n == 0) return fallback;
  for (int32_t i = 0; i < n; ++i) value[i] = keyword_upper_case(value[i]);
  value[n] = 0;

  int32_t result = fallback;
  bool matched = false;
  for (const hxnr::Keyword* k = table; k && k->keyword; ++k) {
    int32_t klen = hxnr::wide_length(k->keyword);
    bool same = klen == n && same_text(k->keyword, value, n);
    if (trace)
      host_message_print(hxnr::kSeverityInfo,
                         same ? u"%hs(%.*S) '%.*S' == '%.*S' %i" : u"%hs(%.*S) '%.*S' != '%.*S' %i",
                         "hxnrlook", length, name, n, value, klen, k->keyword, k->value);
    if (same) {
      result = k->value;
      matched = true;
      break;
    }
  }

  if (!matched) {
    // Erasing the setting makes the report once-only: the next lookup finds
    // nothing and takes the default silently.
    uint32_t reported = host_message_by_code(hxnr::kSeverityError, hxnr::kMsgBadKeyword, n, value,
                                             length, name);
    if (const HostNameValueOps* ops = store()) {
      char16_t empty = 0;
      uint32_t status = ops->set(name, length, 1, HOST_VALUE_TEXT, &empty, 0, 0, 0);
      if (status != 0 && status != HOST_STATUS_ABSENT) {
        report_store_failure(u"hxNameValueSet", name, length, "hxnrtset", status);
        // Deliberately repeated: a failed erase carries its status twice.
        host_message_by_code(hxnr::kSeverityError, status);
      }
    }
    if (reported != 0) host_message_by_code(hxnr::kSeverityError, reported);
  }

  if (trace)
    host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)=%i '%.*S'", "hxnrlook", length, name,
                       result, n, value);
  return result;
}

int64_t hxnrlimit(const char16_t* name, int32_t length, int64_t initial) {
  bool trace = debugging();
  length = measured(name, length);
  const HostNameValueOps* ops = store();
  if (!ops) return initial;

  int64_t next = initial;
  if (ops->test(name, length) != 0) {
    int64_t value = kCounterUnread;
    int64_t bytes = sizeof value;
    uint32_t status = ops->get(name, length, HOST_VALUE_INTEGER, &value, &bytes);
    if (is_wrong_type(status)) {
      value = kCounterUnread;
      char16_t text[kSettingTextCapacity];
      int32_t n = read_text(name, length, text, kSettingTextCapacity, trace);
      if (n == 0) {
        report_store_failure(u"hxNameValueGet", name, length, "hxnrlget", status);
      } else if (!parse_counter(text, n, &value)) {
        value = kCounterUnread;
        host_message_by_code(hxnr::kSeverityError, hxnr::kMsgCounterText, n, text, length, name,
                             static_cast<long long>(-kCounterBoundInteger),
                             static_cast<long long>(kCounterBoundInteger));
      }
    } else if (status != 0) {
      value = kCounterUnread;
      if (status != HOST_STATUS_ABSENT)
        report_store_failure(u"hxNameValueGet", name, length, "hxnrlget", status);
    }
    if (trace)
      host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)=%lli", "hxnrlget", length, name,
                         static_cast<long long>(value));

    if (value == kCounterUnread) {
      value = initial;
      if (trace)
        host_message_print(hxnr::kSeverityError,
                           u"hxNameValueGet failed for %.*S in %hs. The existing value may not be "
                           u"a HXChar string or ZOVLONG.",
                           length, name, "hxnrlimit");
    }
    // Clamp before subtracting so that a stored minimum cannot wrap around.
    next = value <= 0 ? -1 : value - 1;
    if (next == 0) host_message_by_code(hxnr::kSeverityNote, hxnr::kMsgBudgetEmpty, length, name);
  }

  if (trace)
    host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)=%lli", "hxnrlset", length, name,
                       static_cast<long long>(next));
  uint32_t status = ops->set(name, length, 1, HOST_VALUE_INTEGER, &next, sizeof next, 0, 0);
  if (is_wrong_type(status)) {
    // The user stored the counter as text; keep it text.
    char16_t text[24];
    int64_t formatted = 0;
    const HostMessageOps* messages = lumashuf::host_messages();
    if (!messages || lumashuf::host_wide_format(u"%lli", text, 24, &formatted,
                                                static_cast<long long>(next)) != 0 ||
        formatted <= 0 || formatted >= 24)
      formatted = format_decimal(next, text);
    if (trace) {
      host_message_by_code(hxnr::kSeverityError, status);
      host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)='%.*S'", "hxnrlset", length, name,
                         static_cast<int32_t>(formatted), text);
    }
    status = ops->set(name, length, 1, HOST_VALUE_TEXT, text, 2 * formatted, 0, 0);
  }
  if (status != 0 && status != HOST_STATUS_ABSENT)
    report_store_failure(u"hxNameValueSet", name, length, "hxnrlset", status);

  if (trace)
    host_message_print(hxnr::kSeverityInfo, u"%hs(%.*S)=%lli", "hxnrlimit", length, name,
                       static_cast<long long>(next));
  return next;
}
