// The loops that make runs of words values (hxnr/bulk.h), compiled again
// for the AVX-512 path: the compiler makes them eight words a vector, with
// the compares and conversions of whole words that the baseline processor
// lacks. Each rule of hxnr/convert.h that the bulk forms apply to runs of
// words has its two here; the values are those of the baseline loops, bit
// for bit (every conversion rounds once, to nearest).
#include "hxnr/bulk.h"

namespace hxnr {

#define HXNR_WIDE __attribute__((target("avx512f,avx512vl")))

template <class Rule>
HXNR_WIDE bool convert_all_accepted_wide(const typename Rule::Word* words, double* values, int64_t n) {
  return convert_all_accepted<Rule>(words, values, n);
}

template <class Rule>
HXNR_WIDE void convert_run_wide(const typename Rule::Word* words, double* values, int64_t n) {
  convert_run<Rule>(words, values, n);
}

#define HXNR_REJECTING(Rule) \
  template bool convert_all_accepted_wide<Rule>(const Rule::Word*, double*, int64_t);
#define HXNR_ONE_WORD(Rule) template void convert_run_wide<Rule>(const Rule::Word*, double*, int64_t);

HXNR_REJECTING(OpenReject32)
HXNR_REJECTING(OpenReject53)
HXNR_REJECTING(OpenReject64)
HXNR_ONE_WORD(OpenMid32)
HXNR_ONE_WORD(OpenClosed32)
HXNR_ONE_WORD(ClosedOpen32)
HXNR_ONE_WORD(Closed32)
HXNR_ONE_WORD(OpenOdd53)
HXNR_ONE_WORD(OpenClosed53)
HXNR_ONE_WORD(ClosedOpen53)
HXNR_ONE_WORD(Closed53)
HXNR_ONE_WORD(OpenOdd64)
HXNR_ONE_WORD(OpenClosed64)
HXNR_ONE_WORD(ClosedOpen64)
HXNR_ONE_WORD(Closed64)

#undef HXNR_ONE_WORD
#undef HXNR_REJECTING
#undef HXNR_WIDE

}  // namespace hxnr
