// Opening a stream from a request: the method chosen as selection chooses
// it but without its fallback, every number checked against the method's
// record, then one initialization and the move to the position asked for.
// The refusals are sentences of this file alone, written into the caller's
// buffer (no allocation, nothing issued), so that each layer raises them as
// its own error with exactly these words.
#include "hxnr/open_stream.h"

#include <cmath>
#include <cstring>

#include "hxnr/advance.h"
#include "hxnr/engine.h"
#include "hxnr/methods.h"
#include "hxnr/name_distance.h"
#include "hxnr/real.h"
#include "hxnr/registry.h"
#include "interface/host.h"
#include "interface/status.h"

namespace hxnr {
namespace {

// A request this long or longer names no method (a name has at most 15).
constexpr int64_t kTooLong = kMaxNameLength + 1;

// A sentence built into a fixed buffer, cut (never overrun) when it does
// not fit, always terminated.
class Sentence {
 public:
  explicit Sentence(RequestRefusal* refusal) : out_(refusal->text) { out_[0] = 0; }

  Sentence& add(const char* text) { return add(text, static_cast<int64_t>(std::strlen(text))); }
  Sentence& add(const char* text, int64_t n) {
    for (int64_t i = 0; i < n; ++i) put(text[i]);
    return *this;
  }
  Sentence& number(uint64_t value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) put(digits[--n]);
    return *this;
  }
  Sentence& signed_number(int64_t value) {
    if (value < 0) put('-');
    return number(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  }
  // A real number as the host's formatter writes it at 17 digits.
  Sentence& real(double value) {
    char16_t wide[40];
    int64_t n = 0;
    if (lumashuf::host_wide_format(u"%.17g", wide, 40, &n, value) != 0 || n <= 0 || n >= 40) {
      if (value == std::floor(value) && value >= 0 && value < kTwoTo64)
        return number(static_cast<uint64_t>(value));
      return add("(a real number)");
    }
    for (int64_t i = 0; i < n; ++i) put(static_cast<char>(wide[i] < 0x80 ? wide[i] : '?'));
    return *this;
  }
  // UTF-16 text as UTF-8 (a lone surrogate as U+FFFD).
  Sentence& wide(const char16_t* text, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      uint32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      if (c < 0x80) {
        put(static_cast<char>(c));
      } else if (c < 0x800) {
        put(static_cast<char>(0xC0 | (c >> 6)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        put(static_cast<char>(0xE0 | (c >> 12)));
        put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        put(static_cast<char>(0xF0 | (c >> 18)));
        put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return *this;
  }
  // The canonical names of the methods whose record has any of `flags`
  // (every method for 0), in list order.
  Sentence& methods_with(uint32_t flags) {
    bool first = true;
    for_each_method([&](const MethodEntry& m) {
      if (flags != 0 && !(m.row->flags & flags)) return;
      if (!first) add(", ");
      add(m.name());
      first = false;
    });
    return *this;
  }

 private:
  void put(char c) {
    if (length_ + 1 < RequestRefusal::kCapacity) {
      out_[length_++] = c;
      out_[length_] = 0;
    }
  }
  char* out_;
  int32_t length_ = 0;
};

uint32_t refused(RequestRefusal* refusal, RequestPart part, uint32_t status) {
  refusal->part = part;
  return status;
}

// The accepted name nearest to the request, when one is near enough to be
// what was meant; null otherwise. Characters beyond ASCII match no name.
const char* closest_name(const MethodChoice& choice) {
  char request[kShownRequest];
  const int32_t n = choice.length;
  for (int32_t i = 0; i < n; ++i)
    request[i] = choice.request[i] < 0x80 ? static_cast<char>(choice.request[i]) : '\x7F';
  const char* best = nullptr;
  size_t best_distance = 0;
  size_t rows[3 * (kMaxNameLength + 1)];
  for_each_method_name([&](const char* name, const MethodEntry&) {
    const size_t d = edit_distance(request, static_cast<size_t>(n), name, std::strlen(name), rows);
    if (!best || d < best_distance) {
      best = name;
      best_distance = d;
    }
  });
  return best && near_enough(best_distance, static_cast<size_t>(n)) ? best : nullptr;
}

uint32_t refuse_method(const MethodChoice& choice, RequestRefusal* refusal) {
  Sentence say(refusal);
  if (choice.status == kStatusHardwareMissing) {
    say.add("the method ").add(choice.method->name());
    if (choice.from_setting) say.add(" (the setting OSENV.ZOV_RNG_METHOD)");
    say.add(" needs the processor's random-number instruction, which this processor does not "
            "offer");
    return refused(refusal, RequestPart::method, choice.status);
  }
  const char* closest = nullptr;
  if (choice.number.type != 0) {
    say.add("the setting OSENV.ZOV_RNG_METHOD holds the ")
        .add(choice.number.type == HOST_VALUE_INTEGER ? "integer " : "real number ")
        .wide(choice.number.text, choice.number.length)
        .add(", not a method name");
  } else {
    if (choice.from_setting) say.add("the setting OSENV.ZOV_RNG_METHOD holds ");
    say.add("'").wide(choice.request, choice.length).add("'");
    say.add(choice.from_setting ? ", which is not a method name" : " is not a method name");
    closest = closest_name(choice);
  }
  if (closest) say.add("; did you mean '").add(closest).add("'? The methods are ");
  else say.add("; the methods are ");
  say.methods_with(0);
  return refused(refusal, RequestPart::method, kStatusMethodUnknown);
}

// A method of 32-bit seeds takes a sign-extended 32-bit value as its low
// 32 bits: what SYSRANDOM publishes as a negative number.
constexpr uint64_t kLowestSignExtended = ~uint64_t{0} - ((uint64_t{1} << 31) - 1);

bool missing_or_zero(double x) { return x == 0 || is_missing_value(x); }

}  // namespace

uint32_t open_stream(const StreamRequest& r, hxnrStream* s, RequestRefusal* refusal) {
  RequestRefusal unread;
  if (!refusal) refusal = &unread;
  refusal->part = RequestPart::none;
  Sentence say(refusal);
  if (!s) {
    say.add("there is no stream block to open the stream in");
    return kStatusNoStream;
  }

  // --- The method, chosen without a fallback.
  const char* name = r.method;
  int64_t length = !name ? 0 : r.method_length < 0 ? static_cast<int64_t>(std::strlen(name))
                                                   : r.method_length;
  if (length > 0) {
    if (const void* nul = std::memchr(name, 0, static_cast<size_t>(length))) {
      const int64_t at = static_cast<const char*>(nul) - name;
      say.add("the method name '").add(name, at).add("' is followed by a NUL character (byte ")
          .number(static_cast<uint64_t>(at + 1)).add(" of ").number(static_cast<uint64_t>(length))
          .add("); no method name holds one");
      return refused(refusal, RequestPart::method, kStatusMethodUnknown);
    }
  }
  int64_t begin = 0;
  while (length > 0 && name[length - 1] == ' ') --length;
  while (begin < length && name[begin] == ' ') ++begin;
  // Only as much of a long request as a message shows goes to the choice,
  // which refuses anything from 16 characters on.
  const int64_t trimmed = length - begin;
  const int32_t passed = static_cast<int32_t>(trimmed < kShownRequest ? trimmed : kShownRequest);
  const MethodChoice choice = choose_method(passed > 0 ? name + begin : nullptr, passed, 0);
  if (choice.status != kOk || !choice.method) return refuse_method(choice, refusal);
  static_assert(kShownRequest >= kTooLong);
  const MethodRow& row = *choice.method->row;
  const char* method = row.name;
  const bool wide_seeds = row.seed_bits > 32;

  // --- The seed.
  uint64_t seed = r.seed_is_real ? 0 : r.seed;
  const bool real_seed = r.seed_is_real && !missing_or_zero(r.real_seed);
  if (!(row.flags & kFlagTakesSeed)) {
    if (seed != 0 || real_seed) {
      say.add(method).add(" takes no seed; the methods that take seeds are ")
          .methods_with(kFlagTakesSeed);
      return refused(refusal, RequestPart::seed, kStatusSeedNotTaken);
    }
  } else {
    if (!wide_seeds && seed >= kLowestSignExtended) seed &= 0xFFFFFFFFu;
    if (seed > row.max_seed) {
      say.add("the seed ").number(seed).add(" is above ").number(row.max_seed)
          .add(", the largest seed of ").add(method);
      if (!wide_seeds)
        say.add(" (a negative seed from -2147483648 to -1, as SYSRANDOM shows a seed from 2^31 "
                "on, stands for its low 32 bits)");
      return refused(refusal, RequestPart::seed, kStatusValueRefused);
    }
  }

  // --- The key.
  const bool real_key = r.key_is_real && !missing_or_zero(r.real_key);
  uint64_t key = r.key_is_real ? 0 : r.key;
  if (!(row.flags & kFlagTakesKey)) {
    if (key != 0 || real_key) {
      say.add(method).add(" takes no key; the methods that take keys are ")
          .methods_with(kFlagTakesKey);
      return refused(refusal, RequestPart::key, kStatusKeyNotTaken);
    }
  } else {
    const uint64_t limit = key_limit(row.flags, row.seed_bits, row.max_key);
    if (real_key) {
      const double k = r.real_key;
      if (!(k >= 0 && k < kTwoTo64 && std::floor(k) == k && static_cast<uint64_t>(k) <= limit)) {
        say.add("the key ").real(k).add(" is not a whole number from 0 to ").number(limit)
            .add(", the limit of ").add(limit == row.max_key ? "the method " : "a stream of ")
            .add(method);
        return refused(refusal, RequestPart::key, kStatusKeyInvalid);
      }
      key = static_cast<uint64_t>(k);
    }
    if (key > limit) {
      say.add("the key ").number(key).add(" is above the limit ").number(limit);
      if (limit == row.max_key) {
        say.add(" of the method ").add(method);
      } else {
        say.add(" of a stream of ").add(method).add(", which packs key and counter into one ")
            .number(wide_seeds ? 64 : 32).add("-bit word, the key above the counter's ")
            .number(static_cast<uint64_t>(counter_bits(row.flags, row.seed_bits)))
            .add(" bits (the method's own keys go up to ").number(row.max_key).add(")");
      }
      return refused(refusal, RequestPart::key, kStatusKeyInvalid);
    }
  }

  // --- The counter.
  if (r.counter != 0) {
    const int bits = counter_bits(row.flags, row.seed_bits);
    if (bits == 0) {
      say.add(method).add(" takes no counter; the methods that take counters are ")
          .methods_with(kFlagTakesSubstream | kFlagTakesKey);
      return refused(refusal, RequestPart::counter, kStatusValueRefused);
    }
    if (bits < 64 && r.counter >> bits != 0) {
      say.add(method).add(" takes counters below 2^").number(static_cast<uint64_t>(bits))
          .add(" (").number(uint64_t{1} << bits).add("), not ").number(r.counter);
      if (!(row.flags & kFlagTakesSubstream)) say.add(": the bits above them are the key's");
      return refused(refusal, RequestPart::counter, kStatusValueRefused);
    }
  }

  // --- The position, where the method has none.
  if (r.position != 0 && !choice.method->advance) {
    describe_advance_refusal(kStatusAdvanceRefused, method, r.position, refusal);
    return kStatusAdvanceRefused;
  }

  // --- One initialization: the name chosen (or, for the setting's method,
  // the setting read again, as every stream reads it), then the numbers.
  s->method_request = choice.from_setting ? nullptr : choice.method->name();
  s->stream_flags &= ~kStreamRequestWide;
  s->seed = seed;
  s->real_seed = real_seed ? r.real_seed : 0;
  s->key = key;
  s->real_key = real_key ? r.real_key : 0;
  s->counter = r.counter;
  const uint32_t status = hxnrinit(s);
  if (status != kOk) {
    // Nothing checked above can give one; a setting changed meanwhile can.
    say.add("the stream of ").add(method).add(" was not made as asked (status 0x");
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) say.add(&kHex[(status >> shift) & 0xF], 1);
    say.add(")");
    return refused(refusal, RequestPart::none, status);
  }

  if (r.position != 0) {
    const uint32_t moved = hxnradvance(s, r.position);
    if (moved != kOk) {
      describe_advance_refusal(moved, method, r.position, refusal);
      return moved;
    }
  }
  return kOk;
}

void describe_advance_refusal(uint32_t status, const char* method, uint64_t words,
                              RequestRefusal* refusal) {
  refusal->part = RequestPart::position;
  Sentence say(refusal);
  if (status == kStatusAdvanceRefused) {
    say.add(method).add(" repeats no sequence, so its stream cannot be advanced");
  } else if (status == kStatusAdvanceTooFar) {
    say.add(method).add(" has no jump: it steps through at most ").number(kMostSteppedWords)
        .add(" words at a time, not ").number(words);
  } else if (status == kStatusAdvanceNoMemory) {
    say.add("there was no memory for advancing the stream of ").add(method);
  } else {
    say.add("the stream of ").add(method).add(" cannot be advanced");
  }
}

}  // namespace hxnr
