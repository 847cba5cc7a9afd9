// The method registry: where the one list of families (hxnr/methods.h)
// becomes the system's lookups, the names hxnrselect accepts with the
// initializers they run, and the table of bulk forms, built when the
// library is prepared at load. A method joins the system by its engine file
// and its line in the list, and nothing here changes. Whatever the request,
// selection always leaves a working method in the descriptor, and the
// status says when that is not the one asked for.
#include "hxnr/registry.h"

#include <cstring>

#include "hxnr/bulk.h"
#include "hxnr/diag.h"
#include "hxnr/letter_case.h"
#include "hxnr/processor.h"
#include "interface/host.h"
#include "interface/status.h"

namespace {

// A trimmed request of this many characters or more names no method (a
// canonical name has at most 15 characters).
constexpr int32_t kTooLong = hxnr::kMaxNameLength + 1;

// The setting is read with this capacity, so at most 14 characters.
constexpr int32_t kSettingCapacity = 15;

// Names are upper-case ASCII, so each of their characters is its own
// UTF-16 unit.
char16_t unit(char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); }

// Simple case folding: the simple lowercase mapping (hxnr/letter_case.h).
char16_t fold(char16_t c) { return hxnr::lower_case(c); }

bool same_name(const char16_t* request, int32_t length, const char* name) {
  int32_t i = 0;
  for (; i < length; ++i) {
    if (name[i] == 0 || fold(request[i]) != fold(unit(name[i]))) return false;
  }
  return name[i] == 0;
}

void install_default(hxnrDescriptor* d) { hxnr::find_method(hxnr::kDefaultMethod)->initializer(d); }

// Converts `length` bytes of an 8-bit request to UTF-16 (at most `length`
// units); gives the units made.
int32_t widen(const char* text, int32_t length, char16_t* out) {
  const KernelServices* kernel = lumashuf::g_kernel;
  if (!kernel || !kernel->to_wide_text) {
    // No transcoding service: the bytes are taken as Latin-1.
    for (int32_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return length;
  }
  int64_t out_bytes = 0;
  uint32_t status = kernel->to_wide_text(text, length, out, 2 * int64_t{length}, &out_bytes, 0);
  if (status != 0) lumashuf::host_message_by_code(hxnr::kSeverityError, status);
  // Go on with what was produced, never past the buffer.
  int64_t units = out_bytes / 2;
  if (units < 0) units = 0;
  if (units > length) units = length;
  return static_cast<int32_t>(units);
}

}  // namespace

namespace hxnr {

// The names are tried in list order, each passed over at its first letter
// when that differs, so a request whose first letter begins no name
// matches none, as a table grouped by first letters would refuse it. No
// two names fold alike, so the order decides nothing.
const MethodEntry* find_method(const char16_t* request, int32_t length) {
  if (!request || length <= 0) return nullptr;
  const char16_t first = fold(request[0]);
  const MethodEntry* found = nullptr;
  for_each_method_name([&](const char* name, const MethodEntry& method) {
    if (!found && fold(unit(name[0])) == first && same_name(request, length, name))
      found = &method;
  });
  return found;
}

void index_bulk_forms() {
  clear_bulk_forms();
  for (const MethodFamily* family : kMethodFamilies)
    for (const BulkForms& forms : family->bulk_forms) add_bulk_forms(forms);
}

void prepare_at_load() {
  find_processor_paths();
  index_bulk_forms();
}

const MethodEntry* find_method(const char* request) {
  if (!request) return nullptr;
  char16_t wide[kTooLong];
  int32_t n = 0;
  for (; request[n]; ++n) {
    if (n == kTooLong) return nullptr;
    wide[n] = unit(request[n]);
  }
  return find_method(wide, n);
}

}  // namespace hxnr

namespace hxnr {

MethodChoice choose_method(const void* name, int32_t length, uint64_t options) {
  MethodChoice choice;
  const bool wide = (options & kSelectWideName) != 0;
  const char* narrow_text = static_cast<const char*>(name);
  const char16_t* wide_text = static_cast<const char16_t*>(name);

  if (!name) {
    length = 0;
  } else if (length < 0) {
    length = wide ? wide_length(wide_text) : static_cast<int32_t>(std::strlen(narrow_text));
  }

  auto blank = [&](int32_t i) { return wide ? wide_text[i] == u' ' : narrow_text[i] == ' '; };
  int32_t end = length;
  while (end > 0 && blank(end - 1)) --end;
  int32_t begin = 0;
  int32_t n = 0;
  if (end > 0) {
    while (blank(begin)) ++begin;  // ends at end - 1 at the latest, which is no blank
    n = end - begin;
    // A request too long to be a name is kept (as much as a message
    // shows) and compared with nothing.
    const int32_t kept = n < kShownRequest ? n : kShownRequest;
    if (wide) {
      std::memcpy(choice.request, wide_text + begin, sizeof(char16_t) * kept);
      choice.length = kept;
    } else {
      choice.length = widen(narrow_text + begin, kept, choice.request);
    }
    if (n >= kTooLong) {
      choice.status = kStatusMethodUnknown;
      return choice;
    }
    n = choice.length;
  }
  if (n == 0) {
    choice.from_setting = true;
    n = read_text_setting(kSettingMethod, choice.request, kSettingCapacity, &choice.number);
    if (choice.number.type != 0) {
      choice.status = kStatusMethodUnknown;  // a number names no method
      return choice;
    }
    if (n <= 0) {
      choice.method = find_method(kDefaultMethod);  // nothing asked for: the default, quietly
      return choice;
    }
  }
  choice.length = n;
  choice.method = find_method(choice.request, n);
  if (!choice.method) {
    choice.status = kStatusMethodUnknown;
  } else if (choice.method->available && !choice.method->available()) {
    choice.status = kStatusHardwareMissing;
  }
  return choice;
}

}  // namespace hxnr

uint32_t hxnrselect(const void* name, int32_t length, hxnrDescriptor* descriptor,
                    uint64_t options) {
  if (!descriptor) return hxnr::kOk;
  const hxnr::MethodChoice choice = hxnr::choose_method(name, length, options);
  if (choice.status == hxnr::kOk) {
    choice.method->initializer(descriptor);
    return hxnr::kOk;
  }
  // The default stands in for a request that cannot be met. The caller
  // would learn it only from the status, which the routines' stream has
  // nobody to read: the warning that names the request (or the setting)
  // and the method installed shows at the default threshold.
  install_default(descriptor);
  const char* installed = descriptor->name;
  if (choice.number.type != 0) {
    hxnr::warn_by_default(hxnr::kMsgMethodSettingNumber, hxnr::kSettingMethod,
                          choice.number.type == HOST_VALUE_INTEGER ? "integer" : "real number",
                          static_cast<int>(choice.number.length), choice.number.text, installed);
  } else {
    hxnr::warn_by_default(choice.status == hxnr::kStatusHardwareMissing
                              ? hxnr::kMsgHardwareMissing
                              : hxnr::kMsgMethodUnknown,
                          static_cast<int>(choice.length), choice.request, installed);
  }
  return choice.status;
}
