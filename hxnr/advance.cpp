// Advancing a stream and counting its words: the installed method's advance
// is taken from its family's record (hxnr/methods.h) where the stream noted
// it, and refusals are reported once here.
#include "hxnr/advance.h"

#include <cstring>

#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/engine.h"
#include "hxnr/methods.h"
#include "interface/status.h"

namespace {

using Advance = uint32_t (*)(void* state, uint64_t words);

// The advance of the stream's method from its record, or null (with the
// refusal reported) when it has none: a method that repeats no sequence,
// or a stream whose method was never installed.
Advance advance_of(const hxnrStream* s) {
  const hxnrDescriptor* d = s->descriptor;
  Advance advance = nullptr;
  if (s->initialized && d && (d->flags & hxnr::kFlagDeterministic)) {
    if (const hxnr::MethodEntry* method = hxnr::installed_method(s)) advance = method->advance;
  }
  if (!advance) hxnrmsg(hxnr::kSeverityError, hxnr::kMsgAdvanceRefused, s->method_label);
  return advance;
}

uint32_t reported(const hxnrStream* s, uint32_t status, uint64_t words) {
  if (status == hxnr::kStatusAdvanceTooFar)
    hxnrmsg(hxnr::kSeverityError, hxnr::kMsgAdvanceTooFar, uint64_t{words},
            uint64_t{hxnr::kMostSteppedWords}, s->method_label);
  return status;
}

// States differ most often in their position word, which the engines keep
// last: it is compared first.
bool same_state(const unsigned char* a, const unsigned char* b, size_t size) {
  if (size >= 8 && std::memcmp(a + size - 8, b + size - 8, 8) != 0) return false;
  return std::memcmp(a, b, size) == 0;
}

}  // namespace

uint32_t hxnradvance(hxnrStream* stream, uint64_t words) {
  if (!stream || !stream->state) return hxnr::kStatusNoStream;
  const Advance advance = advance_of(stream);
  if (!advance) return hxnr::kStatusAdvanceRefused;
  return reported(stream, advance(stream->state, words), words);
}

uint32_t hxnrconsumed(const hxnrStream* stream, const void* earlier, uint64_t fewest, uint64_t most,
                      uint64_t* words) {
  if (!stream || !stream->state || !earlier || !words) return hxnr::kStatusNoStream;
  const Advance advance = advance_of(stream);
  if (!advance) return hxnr::kStatusAdvanceRefused;
  if (most < fewest) return hxnr::kStatusWordsNotReached;
  if (most - fewest > hxnr::kMostSteppedWords)
    return reported(stream, hxnr::kStatusAdvanceTooFar, most - fewest);
  size_t size = stream->working_size > 0 ? static_cast<size_t>(stream->working_size) : 0;
  if (size > hxnr::kStateAreaBytes) size = hxnr::kStateAreaBytes;
  alignas(16) unsigned char copy[hxnr::kStateAreaBytes];
  std::memcpy(copy, earlier, size);
  const auto* now = static_cast<const unsigned char*>(stream->state);
  uint32_t status = advance(copy, fewest);
  // Ends: the count reaches `most`, at most 2^40 steps on.
  for (uint64_t n = fewest; status == hxnr::kOk; ++n) {
    if (same_state(copy, now, size)) {
      *words = n;
      return hxnr::kOk;
    }
    if (n == most) return hxnr::kStatusWordsNotReached;
    status = advance(copy, 1);
  }
  return reported(stream, status, fewest);
}
