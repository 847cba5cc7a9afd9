// The argument check: the arguments to be permuted must be exchangeable with
// one another. Each fault is flagged in the argument's status byte and
// reported through the catalogue, within the list's message budget.
#include "routines/argcheck.h"

#include <climits>

#include "hxnr/diag.h"
#include "interface/host.h"
#include "interface/status.h"

namespace lumashuf {

namespace {

constexpr int64_t kWideCapacity = 1000;  // characters
constexpr int64_t kTextCapacity = 2000;  // bytes
// Faults of kind past which the kind checks stop reporting and flagging.
constexpr int32_t kKindFaultsReported = 6;

using hxnr::kSeverityError;

// Converts a formatted message to host text and writes it to the log as one
// line of the given class.
void write_formatted(uint32_t format_status, const char16_t* wide, int64_t length,
                     int32_t message_class) {
  if (format_status != 0) host_message_by_code(kSeverityError, format_status);
  if (length < 0) length = 0;
  if (length > kWideCapacity) length = kWideCapacity;

  char text[kTextCapacity];
  unsigned char state[64] = {};
  int64_t text_length = 0;
  const uint32_t converted =
      host_text().to_host_text(wide, length * 2, text, kTextCapacity, &text_length, state);
  if (converted != 0) host_message_by_code(kSeverityError, converted);
  if (text_length < 0) text_length = 0;
  if (text_length > kTextCapacity) text_length = kTextCapacity;

  host_log().mode(nullptr, -1);
  host_log().directive("%*z", message_class);
  host_log().mode(nullptr, 0);
  host_log().write(host_run().task_context(), text, text_length);
}

// Every message of a check spends one unit of the list's budget; the last
// unit is preceded by the limit notice, and nothing is written after it.
struct Reporter {
  CheckRecord* record;
  const char* routine;

  void operator()(uint32_t code, int64_t n1, int64_t n2, int64_t n3 = 0, int64_t n4 = 0,
                  int64_t n5 = 0) {
    if (record->remaining > INT_MIN) --record->remaining;
    if (record->remaining < 0) return;
    if (record->remaining == 0) limit_notice(record->limit, routine);
    routine_message(code, routine, n1, n2, n3, n4, n5);
  }
};

}  // namespace

void routine_message(uint32_t code, const char* routine, int64_t n1, int64_t n2, int64_t n3,
                     int64_t n4, int64_t n5) {
  if (code == 0 || !host_messages()) return;
  char16_t wide[kWideCapacity];
  int64_t length = kWideCapacity;
  const uint32_t status = host_message_format(code, wide, kWideCapacity, &length, routine,
                                              static_cast<long long>(n1), static_cast<long long>(n2),
                                              static_cast<long long>(n3), static_cast<long long>(n4),
                                              static_cast<long long>(n5));
  write_formatted(status, wide, length, kClassRoutineMessage);
}

void limit_notice(int32_t limit, const char* routine) {
  if (!host_messages()) return;
  char16_t wide[kWideCapacity];
  int64_t length = kWideCapacity;
  const uint32_t status = host_message_format(hxnr::kMsgCheckLimit, wide, kWideCapacity, &length,
                                              static_cast<long long>(limit), routine);
  write_formatted(status, wide, length, kClassLimitNotice);
}

bool check_failed_before(const HostRoutineArgumentList* list) {
  const auto* record = static_cast<const CheckRecord*>(list->check_record);
  return record && record->magic == kCheckMagic && record->outcome == kCheckOutcomeFailed;
}

namespace {

// The list's check record: the one in its slot, else a new one stored there;
// null when none can be allocated.
CheckRecord* check_record_of(HostRoutineArgumentList* list) {
  auto* record = static_cast<CheckRecord*>(list->check_record);
  if (record) return record;
  record = static_cast<CheckRecord*>(host_allocate_general(sizeof(CheckRecord), HOST_ALLOC_MAY_FAIL));
  if (!record) return nullptr;
  *record = CheckRecord{kCheckMagic, kCheckBudget, kCheckBudget, kCheckBudget, kCheckBudget};
  list->check_record = record;
  return record;
}

// Arguments first .. end - 1 of one list, and the reporter of their faults.
struct CheckedArguments {
  HostRoutineArgumentList* list;
  int32_t first;
  int32_t end;
  Reporter& report;

  HostArgumentEntry& operator[](int32_t number) const { return list->entries[number - 1]; }
};

// No argument may carry the refused kind bit, the first must have a kind and
// every other the first one's; reports and flags the first faults only.
// Returns whether all is well, and the first argument's kind in *kind.
bool kinds_agree(const CheckedArguments& args, uint8_t* kind) {
  HostArgumentEntry& head = args[args.first];
  int32_t faults = 0;
  if (head.kind & HOST_KIND_REFUSED) {
    args.report(hxnr::kMsgCheckRefusedKind, args.first, 0);
    head.status = 1;
    faults = 1;
  }
  if ((head.kind & HOST_KIND_MASK) == 0) {
    args.report(hxnr::kMsgCheckNoKind, args.first, 0);
    head.status = 1;
    ++faults;
  }
  bool agree = faults == 0;
  *kind = head.kind & HOST_KIND_MASK;

  for (int32_t a = args.first + 1; a < args.end; ++a) {
    HostArgumentEntry& entry = args[a];
    if (entry.kind & HOST_KIND_REFUSED) {
      if (faults < kKindFaultsReported) {
        args.report(hxnr::kMsgCheckRefusedKind, a, 0);
        entry.status = 1;
        ++faults;
      }
      agree = false;
    }
    if ((entry.kind & HOST_KIND_MASK) != *kind) {
      if (faults < kKindFaultsReported) {
        args.report(hxnr::kMsgCheckKindDiffers, args.first, a, 0);
        entry.status = 1;
        ++faults;
      }
      agree = false;
    }
  }
  return agree;
}

// Fixed-length texts must have the first one's length and attribute.
bool fixed_texts_agree(const CheckedArguments& args) {
  const auto* head = static_cast<const HostFixedText*>(args[args.first].value);
  bool agree = true;
  for (int32_t a = args.first + 1; a < args.end; ++a) {
    HostArgumentEntry& entry = args[a];
    const auto* text = static_cast<const HostFixedText*>(entry.value);
    if (text->length != head->length) {
      args.report(hxnr::kMsgCheckLengthDiffers, args.first, head->length, a, text->length, 0);
      entry.status |= 1;
      agree = false;
    }
    if (text->attribute != head->attribute) {
      args.report(hxnr::kMsgCheckAttributeDiffers, args.first, head->attribute, a, text->attribute,
                  0);
      entry.status |= 1;
      agree = false;
    }
  }
  return agree;
}

// Varying-length texts must each be able to hold the longest of them. The
// first argument is compared too: an exchange that brings it a text it
// cannot hold would otherwise stop the permutation halfway.
bool varying_texts_fit(const CheckedArguments& args) {
  auto value = [&](int32_t a) { return static_cast<const HostVaryingText*>(args[a].value); };
  int32_t longest = args.first;
  for (int32_t a = args.first + 1; a < args.end; ++a) {
    if (value(a)->length > value(longest)->length) longest = a;
  }
  const int64_t longest_length = value(longest)->length;
  bool fit = true;
  for (int32_t a = args.first; a < args.end; ++a) {
    if (value(a)->capacity < longest_length) {
      args.report(hxnr::kMsgCheckCapacity, longest, longest_length, a, value(a)->capacity, 0);
      args[a].status |= 1;
      fit = false;
    }
  }
  return fit;
}

// The checks in their order: kinds first, and only over agreeing kinds the
// texts' lengths, attributes or capacities.
bool arguments_exchangeable(const CheckedArguments& args) {
  uint8_t kind = 0;
  if (!kinds_agree(args, &kind)) return false;
  if (kind & HOST_KIND_FIXED_TEXT) return fixed_texts_agree(args);
  if (kind & HOST_KIND_VARYING_TEXT) return varying_texts_fit(args);
  return true;
}

}  // namespace

uint32_t first_argument_check(HostRoutineArgumentList* list, int32_t first, int32_t count,
                              const char* routine) {
  CheckRecord* record = check_record_of(list);
  if (!record) return hxnr::kRoutineNoMemory;
  if (count < 1) return hxnr::kOk;  // nothing to compare (a list shorter than its routine needs)

  Reporter report{record, routine};
  if (arguments_exchangeable({list, first, first + count, report})) return hxnr::kOk;
  // A record the host placed without our magic is used as it stands, and so
  // never remembers an outcome: such lists are checked on every call.
  if (record->magic == kCheckMagic) record->outcome = kCheckOutcomeFailed;
  return hxnr::kRoutineCheckFailed;
}

}  // namespace lumashuf
