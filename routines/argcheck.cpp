// The argument check: the arguments to be permuted must be exchangeable with
// one another. Each fault is flagged in the argument's status byte and
// reported through the catalogue, within the list's message budget.
#include "routines/argcheck.h"

#include <climits>

#include "interface/host.h"
#include "interface/status.h"

namespace lumashuf {

namespace {

constexpr int64_t kWideCapacity = 1000;  // characters
constexpr int64_t kTextCapacity = 2000;  // bytes
constexpr int32_t kSeverityError = 4;

HostArgumentEntry& argument(HostRoutineArgumentList* list, int32_t number) {
  return list->entries[number - 1];
}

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

uint32_t argument_check(HostRoutineArgumentList* list, int32_t first, int32_t count,
                        const char* routine) {
  auto* record = static_cast<CheckRecord*>(list->check_record);
  if (record && record->magic == kCheckMagic)
    return record->outcome == kCheckOutcomeFailed ? hxnr::kRoutineCheckFailed : hxnr::kOk;
  if (!record) {
    record = static_cast<CheckRecord*>(host_allocate_general(sizeof(CheckRecord), HOST_ALLOC_MAY_FAIL));
    if (!record) return hxnr::kRoutineNoMemory;
    *record = CheckRecord{kCheckMagic, kCheckBudget, kCheckBudget, kCheckBudget, kCheckBudget};
    list->check_record = record;
  }
  // A record the host placed without our magic is used as it stands, and so
  // never remembers an outcome: such lists are checked on every call.
  const bool ours = record->magic == kCheckMagic;
  auto finish = [&](uint32_t status) {
    if (status != hxnr::kOk && ours) record->outcome = kCheckOutcomeFailed;
    return status;
  };
  if (count < 1) return hxnr::kOk;  // nothing to compare (a list shorter than its routine needs)

  Reporter report{record, routine};
  const int32_t end = first + count;
  int32_t faults = 0;
  bool failed = false;

  HostArgumentEntry& head = argument(list, first);
  uint8_t kind = head.kind;
  if (kind & HOST_KIND_REFUSED) {
    report(hxnr::kMsgCheckRefusedKind, first, 0);
    head.status = 1;
    faults = 1;
  }
  if ((kind & HOST_KIND_MASK) == 0) {
    report(hxnr::kMsgCheckNoKind, first, 0);
    head.status = 1;
    ++faults;
  }
  failed = faults > 0;
  kind &= HOST_KIND_MASK;

  for (int32_t a = first + 1; a < end; ++a) {
    HostArgumentEntry& entry = argument(list, a);
    if (entry.kind & HOST_KIND_REFUSED) {
      if (faults <= 5) {
        report(hxnr::kMsgCheckRefusedKind, a, 0);
        entry.status = 1;
        ++faults;
      }
      failed = true;
    }
    if ((entry.kind & HOST_KIND_MASK) != kind) {
      if (faults <= 5) {
        report(hxnr::kMsgCheckKindDiffers, first, a, 0);
        entry.status = 1;
        ++faults;
      }
      failed = true;
    }
  }
  if (failed) return finish(hxnr::kRoutineCheckFailed);

  if (kind & HOST_KIND_FIXED_TEXT) {
    const auto* head_text = static_cast<const HostFixedText*>(head.value);
    for (int32_t a = first + 1; a < end; ++a) {
      HostArgumentEntry& entry = argument(list, a);
      const auto* text = static_cast<const HostFixedText*>(entry.value);
      if (text->length != head_text->length) {
        report(hxnr::kMsgCheckLengthDiffers, first, head_text->length, a, text->length, 0);
        entry.status |= 1;
        failed = true;
      }
      if (text->attribute != head_text->attribute) {
        report(hxnr::kMsgCheckAttributeDiffers, first, head_text->attribute, a, text->attribute, 0);
        entry.status |= 1;
        failed = true;
      }
    }
  } else if (kind & HOST_KIND_VARYING_TEXT) {
    int32_t longest = first;
    int64_t longest_length = static_cast<const HostVaryingText*>(head.value)->length;
    for (int32_t a = first + 1; a < end; ++a) {
      const auto* text = static_cast<const HostVaryingText*>(argument(list, a).value);
      if (text->length > longest_length) {
        longest = a;
        longest_length = text->length;
      }
    }
    // The first argument is compared too: an exchange that brings it a text
    // it cannot hold would otherwise stop the permutation halfway.
    for (int32_t a = first; a < end; ++a) {
      HostArgumentEntry& entry = argument(list, a);
      const auto* text = static_cast<const HostVaryingText*>(entry.value);
      if (text->capacity < longest_length) {
        report(hxnr::kMsgCheckCapacity, longest, longest_length, a, text->capacity, 0);
        entry.status |= 1;
        failed = true;
      }
    }
  }
  return finish(failed ? hxnr::kRoutineCheckFailed : hxnr::kOk);
}

}  // namespace lumashuf
