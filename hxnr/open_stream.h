// Opening a stream from what a caller asks for: a method by name (or the
// setting's, else the default), a seed as an integer or a real number, a
// key, a counter and a starting position. Every request is checked against
// what its method takes before anything is installed, so that every layer
// that opens streams (lumahost, the C++ package and through it Python and
// the table code, the tests) refuses the same requests for the same reasons
// in the same words, and a stream it opens is exactly the one asked for.
#pragma once

#include <cstdint>

#include "hxnr/stream.h"

namespace hxnr {

struct StreamRequest {
  // The method's name in 8-bit text, `method_length` bytes (below 0: up to
  // its NUL), blanks around it ignored. Null, empty or blank: the setting's
  // method, else the default.
  const char* method = nullptr;
  int64_t method_length = -1;
  // The seed; 0 asks for an automatic one. A method of 32-bit seeds takes
  // a negative number as SYSRANDOM publishes its seeds from 2^31 on: a
  // value from 2^64 - 2^31 up (a negative 32-bit number sign-extended to a
  // 64-bit word) stands for its low 32 bits. A method of 64-bit seeds takes
  // a negative number as its two's complement.
  uint64_t seed = 0;
  // The seed as a real number instead (`seed` is then not read): derived as
  // the stream derives a host's real seed, a whole number within the
  // method's largest seed taken as it is.
  bool seed_is_real = false;
  double real_seed = 0;
  uint64_t key = 0;  // 0 changes nothing
  // The key as a real number instead (`key` is then not read): a whole
  // number from 0 to the method's largest key, applied as that integer.
  bool key_is_real = false;
  double real_key = 0;
  uint64_t counter = 0;   // 0 changes nothing
  uint64_t position = 0;  // native words the stream is moved on once made
};

// The part of a request that was refused, for a caller that shows it by
// its own name for it (an option, a parameter).
enum class RequestPart : uint8_t { none, method, seed, key, counter, position };

// A refusal: what was refused, and why, in a sentence without a capital or
// a full stop, so that a caller can put its own context in front.
struct RequestRefusal {
  static constexpr int32_t kCapacity = 1024;
  RequestPart part = RequestPart::none;
  char text[kCapacity] = {};
};

// Opens the stream `request` asks for in `block`, a stream block from
// new_stream(), with one initialization that installs the method asked for
// and nothing before it. Returns kOk; or, for a request the method would
// not take as it stands, a status with the reason in *refusal, and nothing
// is installed (a refusal of the position leaves the stream made at
// position 0):
//   kStatusMethodUnknown    no method of that name (one with a NUL in it,
//                           or a setting that holds a number or no name)
//   kStatusHardwareMissing  a method this processor cannot run
//   kStatusSeedNotTaken     a seed for a method that takes none
//   kStatusKeyNotTaken      a key for a method that takes none
//   kStatusKeyInvalid       a key above the largest a stream of the method
//                           takes, or a real key that is not a whole number
//   kStatusValueRefused     a seed above the method's largest, a counter
//                           the method takes none of or fewer bits of
//   the statuses of hxnradvance for a position that cannot be reached.
// The announcement and messages of the stream's initialization are issued
// as always; a refusal issues none, but for the report of hxnradvance on
// a position it refuses.
uint32_t open_stream(const StreamRequest& request, hxnrStream* block, RequestRefusal* refusal);

// The reason hxnradvance gave `status` for moving a stream of `method`
// `words` on, in the words open_stream refuses a position with, for the
// callers that advance a stream themselves. The part is `position`.
void describe_advance_refusal(uint32_t status, const char* method, uint64_t words,
                              RequestRefusal* refusal);

}  // namespace hxnr
