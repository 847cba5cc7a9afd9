// The random stream: creation in one host block, initialization (method,
// seed, key, announcement, seeding, end value, chosen uniform) and the
// application of seed, counter and key to the method's state. Initialization
// never stops at a problem: it reports each one, keeps the first status, and
// always ends with a seeded state and a usable uniform.
#include "hxnr/stream.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "hxnr/diag.h"
#include "hxnr/real.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "interface/host.h"
#include "interface/status.h"

namespace {

using hxnr::kSeverityError;
using hxnr::kSeverityNote;
using hxnr::kSeverityWarning;

using hxnr::kPackedCounterBits32;
using hxnr::kPackedCounterBits64;
using hxnr::kPackedKeyLimit32;
using hxnr::kPackedKeyLimit64;

using hxnr::kTwoTo64;

void keep_first(hxnrStream* s, uint32_t status) {
  if (s->status == hxnr::kOk) s->status = status;
}

bool wide_seeds(const hxnrDescriptor* d) { return d->seed_bits > 32; }

// True when the real key is a whole number in 0 .. max_key, compared exactly
// (max_key itself may not be representable as a double).
bool real_key_valid(double real_key, uint64_t max_key) {
  if (!(real_key >= 0) || real_key >= kTwoTo64) return false;
  if (std::floor(real_key) != real_key) return false;
  return static_cast<uint64_t>(real_key) <= max_key;
}

// Notes where the installed method stands in the list, for
// hxnr::installed_method; a place that does not fit the record's bytes is
// left unknown, and the method is then found by its name.
void note_installed(hxnrStream* s) {
  s->installed_family = 0;
  s->installed_member = 0;
  const hxnr::MethodEntry* method = hxnr::find_method(s->descriptor->name);
  // A method the list does not know is asked at every run of draws.
  s->draws_may_fail = !method || method->draws_failed;
  if (!method) return;
  for (size_t f = 0; f < std::size(hxnr::kMethodFamilies) && f < UINT8_MAX; ++f) {
    const auto methods = hxnr::kMethodFamilies[f]->methods;
    if (method >= methods.data() && method < methods.data() + methods.size()) {
      const auto member = static_cast<size_t>(method - methods.data());
      if (member > UINT8_MAX) return;
      s->installed_family = static_cast<uint8_t>(f + 1);
      s->installed_member = static_cast<uint8_t>(member);
      return;
    }
  }
}

void install(hxnrStream* s) {
  hxnrDescriptor* d = s->descriptor;
  const void* request = s->method_request;
  s->method_request = d->name;
  if (request) {
    s->stream_flags &= ~hxnr::kStreamAnnounced;
    s->stream_flags |= hxnr::kStreamAnnounceDue;
  }
  s->status = hxnrselect(request, -1, d, s->stream_flags);
  note_installed(s);
  s->working_size = d->state_size ? d->state_size() : 0;
  std::memcpy(s->method_label, d->wide_name, sizeof s->method_label);
  s->initialized = 0;
}

// The seed in use ends up in `seed`, so that what is published reproduces
// the sequence: a 32-bit method sees only the low half of the seed, so a
// seed whose low half is 0 asks for the automatic seed as 0 does, and a real
// seed that does not become the seed in use (NaN, infinities, values the
// method cannot take) is reported with the seed that replaced it.
void check_seed(hxnrStream* s) {
  const hxnrDescriptor* d = s->descriptor;
  if (hxnr::is_missing_value(s->real_seed)) s->real_seed = 0;
  if (d->flags & hxnr::kFlagTakesSeed) {
    if (s->real_seed != 0)
      s->seed = hxnr::truncate_unsigned(hxnrrealseed(s->real_seed, d->max_seed));
    if (!wide_seeds(d) && static_cast<uint32_t>(s->seed) == 0) s->seed = 0;
    if (s->seed == 0) {
      s->seed = wide_seeds(d) ? hxnrautoseed64()
                              : static_cast<uint64_t>(static_cast<int64_t>(hxnrautoseed32()));
    }
    if (s->real_seed != 0 && static_cast<double>(s->seed) != s->real_seed) {
      hxnrmsg(kSeverityWarning, hxnr::kMsgRealSeedChanged, s->real_seed, uint64_t{d->max_seed},
              s->method_label, uint64_t{s->seed}, uint64_t{s->seed});
    }
  } else if (s->real_seed != 0 || s->seed != 0) {
    keep_first(s, hxnr::kStatusSeedNotTaken);
    double shown = s->real_seed != 0 ? s->real_seed : static_cast<double>(s->seed);
    hxnrmsg(kSeverityWarning, hxnr::kMsgSeedIgnored, shown, s->method_label);
  }
}

void check_key(hxnrStream* s) {
  const hxnrDescriptor* d = s->descriptor;
  if (hxnr::is_missing_value(s->real_key)) s->real_key = 0;
  if (d->flags & hxnr::kFlagTakesKey) {
    if (!real_key_valid(s->real_key, d->max_key)) {
      keep_first(s, hxnr::kStatusKeyInvalid);
      hxnrmsg(kSeverityError, hxnr::kMsgRealKeyInvalid, s->real_key, uint64_t{d->max_key},
              s->method_label);
    } else if (s->key > d->max_key) {
      keep_first(s, hxnr::kStatusKeyInvalid);
      hxnrmsg(kSeverityError, hxnr::kMsgKeyTooLarge, uint64_t{s->key}, uint64_t{d->max_key},
              s->method_label);
    }
  } else if (s->real_key != 0 || s->key != 0) {
    keep_first(s, hxnr::kStatusKeyNotTaken);
    double shown = s->real_key != 0 ? s->real_key : static_cast<double>(s->key);
    hxnrmsg(kSeverityWarning, hxnr::kMsgKeyIgnored, shown, s->method_label);
  }
}

void announce(hxnrStream* s) {
  if (!(s->stream_flags & hxnr::kStreamAnnounceDue) || (s->stream_flags & hxnr::kStreamAnnounced))
    return;
  s->stream_flags |= hxnr::kStreamAnnounced;
  const hxnrDescriptor* d = s->descriptor;
  const char* text = (d->flags & hxnr::kFlagAnnounceDescription) ? d->description : d->name;
  if (s->key != 0) {
    hxnrmsg(kSeverityNote, hxnr::kMsgAnnounceSeedKey, text, uint64_t{s->seed}, uint64_t{s->seed},
            uint64_t{s->key}, uint64_t{s->key});
  } else if (s->seed != 0) {
    hxnrmsg(kSeverityNote, hxnr::kMsgAnnounceSeed, text, uint64_t{s->seed}, uint64_t{s->seed});
  } else {
    hxnrmsg(kSeverityNote, hxnr::kMsgAnnounce, text, uint64_t{0});
  }
}

// The packed key: too large a key is reported and still applied, its high
// bits lost in the shift, so that the stream stays reproducible.
void apply_packed_key(hxnrStream* s) {
  const hxnrDescriptor* d = s->descriptor;
  if (wide_seeds(d)) {
    if (s->key > kPackedKeyLimit64) {
      keep_first(s, hxnr::kStatusKeyInvalid);
      hxnrmsg(kSeverityError, hxnr::kMsgKeyTooLarge, uint64_t{s->key}, kPackedKeyLimit64,
              s->method_label);
    }
    if (d->key64) d->key64(s->state, (s->key << kPackedCounterBits64) | s->counter);
  } else {
    if (s->key > kPackedKeyLimit32) {
      keep_first(s, hxnr::kStatusKeyInvalid);
      hxnrmsg(kSeverityError, hxnr::kMsgKeyTooLarge, uint64_t{s->key}, kPackedKeyLimit32,
              s->method_label);
    }
    if (d->key32)
      d->key32(s->state, static_cast<uint32_t>((s->key << kPackedCounterBits32) | s->counter));
  }
}

// The state starts from zeros at every application, as in a new block:
// seeding need not write every word (a key slot leaves the key alone for a
// key of 0, some methods keep words they never use), and what an earlier
// method or earlier numbers left there would otherwise shape the sequence.
void clear_state(hxnrStream* s) {
  if (s->state == s->state_area) {
    std::memset(s->state_area, 0, sizeof s->state_area);
  } else if (s->working_size > 0) {
    std::memset(s->state, 0, static_cast<size_t>(s->working_size));
  }
}

}  // namespace

hxnrStream* hxnr::new_stream() {
  if (!lumashuf::g_host) return nullptr;
  void* block = lumashuf::host_allocate_general(sizeof(hxnrStream), HOST_ALLOC_MAY_FAIL);
  if (!block) return nullptr;
  // The host hands out zero-filled memory; clearing again costs nothing
  // measurable and keeps the stream sound under any allocator.
  std::memset(block, 0, sizeof(hxnrStream));
  hxnrStream* s = static_cast<hxnrStream*>(block);
  s->descriptor = &s->embedded;
  s->state = s->state_area;
  return s;
}

hxnrStream* hxnrcreate(uint64_t seed, uint64_t key) {
  hxnrStream* s = hxnr::new_stream();
  if (!s) return nullptr;
  s->seed = seed;
  s->key = key;
  hxnrinit(s);
  return s;
}

uint32_t hxnrinit(hxnrStream* stream) {
  if (!stream) return hxnr::kStatusNoStream;
  hxnrStream* s = stream;
  s->head_marker = hxnr::kHeadMarker;
  s->tail_marker = hxnr::kTailMarker;
  s->status = hxnr::kOk;
  if (!s->descriptor) s->descriptor = &s->embedded;
  if (!s->state) s->state = s->state_area;

  if (s->method_request != s->descriptor->name) install(s);
  check_seed(s);
  check_key(s);
  announce(s);
  hxnrapply(s);

  const hxnrDescriptor* d = s->descriptor;
  s->end_value = wide_seeds(d) ? static_cast<uint32_t>(hxnr::fmix64(s->seed))
                               : hxnr::fmix32(static_cast<uint32_t>(s->seed));
  // What callers draw: the method's own uniform where it has one.
  s->uniform = d->uniform_native ? d->uniform_native : d->uniform;
  return s->status;
}

uint32_t hxnrapply(hxnrStream* stream) {
  if (!stream) return hxnr::kStatusNoStream;
  hxnrStream* s = stream;
  if (!s->descriptor) s->descriptor = &s->embedded;
  if (!s->state) s->state = s->state_area;
  const hxnrDescriptor* d = s->descriptor;
  const bool wide = wide_seeds(d);
  const bool keyed = (d->flags & hxnr::kFlagTakesKey) != 0;

  clear_state(s);
  if (d->flags & hxnr::kFlagTakesSeed) {
    if (wide) {
      if (d->seed64) d->seed64(s->state, s->seed);
    } else if (d->seed32) {
      d->seed32(s->state, static_cast<uint32_t>(s->seed));
    }
  }
  if (d->flags & hxnr::kFlagTakesSubstream) {
    if (wide) {
      if (d->substream64) d->substream64(s->state, s->counter);
      if (keyed && d->key64) d->key64(s->state, s->key);
    } else {
      if (d->substream32) d->substream32(s->state, static_cast<uint32_t>(s->counter));
      if (keyed && d->key32) d->key32(s->state, static_cast<uint32_t>(s->key));
    }
  } else if (keyed) {
    apply_packed_key(s);
  }
  s->initialized = 1;
  return s->status;
}

namespace {

// The method the stream noted as it installed it, in a few loads and no
// comparison; null when none was noted.
const hxnr::MethodEntry* noted_method(const hxnrStream* s) {
  const size_t family = s->installed_family;
  if (family == 0 || family > std::size(hxnr::kMethodFamilies)) return nullptr;
  const auto methods = hxnr::kMethodFamilies[family - 1]->methods;
  return s->installed_member < methods.size() ? &methods[s->installed_member] : nullptr;
}

// The installed method's entry when its draws can fail, else null.
const hxnr::MethodEntry* failing_draws(const hxnrStream* stream) {
  if (hxnr::draws_cannot_fail(stream)) return nullptr;
  const hxnr::MethodEntry* method = hxnr::installed_method(stream);
  return method && method->draws_failed ? method : nullptr;
}

}  // namespace

const hxnr::MethodEntry* hxnr::installed_method(const hxnrStream* stream) {
  if (!stream || !stream->descriptor) return nullptr;
  const hxnrDescriptor* d = stream->descriptor;
  const MethodEntry* noted = noted_method(stream);
  // The descriptor may have been filled since by a caller of an
  // initializer: the noted method counts while the names agree.
  if (noted && std::strncmp(noted->name(), d->name, sizeof d->name) == 0) return noted;
  return find_method(d->name);
}

uint32_t hxnr::draws_status(const hxnrStream* stream) {
  const MethodEntry* method = failing_draws(stream);
  if (!method || !method->draws_failed(stream->state)) return kOk;
  hxnrmsg(kSeverityError, kMsgDrawsFailed, stream->descriptor->name);
  return kStatusDrawsFailed;
}

uint32_t hxnr::check_draws(hxnrStream* stream) {
  const MethodEntry* method = failing_draws(stream);
  if (!method) return kOk;
  method->clear_draw_failure(stream->state);
  stream->descriptor->next64(stream->state);
  return draws_status(stream);
}

uint32_t hxnr::check_state(const hxnrStream* stream, const void* state) {
  if (!stream || !stream->descriptor || !state) return kStatusNoStream;
  const MethodEntry* method = find_method(stream->descriptor->name);
  if (!method || !method->usable_state) return kOk;
  // The bytes may lie anywhere (a saved stream's), the engine reads its
  // state's words in place: they are looked at in a copy aligned as the
  // state area is.
  alignas(16) unsigned char copy[kStateAreaBytes] = {};
  size_t size = stream->working_size > 0 ? static_cast<size_t>(stream->working_size) : 0;
  if (size > sizeof copy) size = sizeof copy;
  std::memcpy(copy, state, size);
  if (method->usable_state(copy)) return kOk;
  hxnrmsg(kSeverityError, kMsgStateUnusable, stream->descriptor->name);
  return kStatusStateUnusable;
}

void hxnrcopy(hxnrStream* to, const hxnrStream* from) {
  std::memcpy(to, from, sizeof *to);
  if (from->descriptor == &from->embedded) to->descriptor = &to->embedded;
  if (from->state == from->state_area) to->state = to->state_area;
  if (from->method_request == from->embedded.name) to->method_request = to->embedded.name;
}

int hxnr::counter_bits(uint32_t flags, int32_t seed_bits) {
  const bool wide = seed_bits > 32;
  if (flags & kFlagTakesSubstream) return wide ? 64 : 32;
  if (flags & kFlagTakesKey) return wide ? kPackedCounterBits64 : kPackedCounterBits32;
  return 0;
}

uint64_t hxnr::key_limit(uint32_t flags, int32_t seed_bits, uint64_t max_key) {
  if (!(flags & kFlagTakesKey)) return 0;
  if (flags & kFlagTakesSubstream) return max_key;
  const uint64_t packed = seed_bits > 32 ? kPackedKeyLimit64 : kPackedKeyLimit32;
  return max_key < packed ? max_key : packed;
}
