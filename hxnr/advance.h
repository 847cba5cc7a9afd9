// Moving a stream along its sequence without drawing, and counting the
// words a run of draws took from it: the operations a caller uses to split
// one stream over many parts, each starting where a single run would be.
//
// Both count native words: 32-bit words for methods with 32-bit output,
// 64-bit words for the others, as next32 or next64 take them. A conversion
// may take more than one word for a value (the rejecting conversions redraw
// a rejected word, about once in 2^32 draws or less often; uniform_full
// takes a second word for every value below 1/2), and the twisters' draws
// skip a word that tempers to 0 (once in 2^32) but count it. A caller that
// counts values rather than words starts each part at the fewest words its
// predecessors can have taken, and corrects a part whose predecessors took
// more: each part keeps a copy of its stream's state from its start, and
// hxnrconsumed tells it how many words it took.
#pragma once

#include <cstdint>

#include "hxnr/stream.h"

extern "C" {

// Moves the stream `words` native words on, for any count below 2^64,
// leaving exactly the state that many draws would leave: the same vector,
// position, block, buffered word, counter and Weyl sum. The counter-based,
// congruential and subtract-key methods move in a few operations, the
// F2-linear ones by a jump whose cost grows with log2(words); XOR128 and
// MH3 have no shortcut and step through every word (refusing more than
// 2^40 with 0x8C7FE812). Returns 0; 0x8C7FE811 for a method that repeats
// no sequence (RDRAND); 0x8C7FE813 when the host has no scratch memory
// for the jump; 0x803FC002 without a stream. The stream is unchanged
// after any failure; refusals are also reported through hxnrmsg.
uint32_t hxnradvance(hxnrStream* stream, uint64_t words);

// The native words the stream has drawn since its state was `earlier`, a
// copy of the stream's `working_size` state bytes taken from it before:
// the smallest count from `fewest` to `most` that leads from `earlier` to
// the stream's present state, found by advancing a copy of `earlier` by
// `fewest` and then one word at a time. Its cost is one advance and about
// `most - fewest` single steps at most, so a caller gives the fewest words
// its draws can have taken and a margin for the extra words above.
// Returns 0 with the count in *words; 0x8C7FE814 when no count in the
// range leads there; 0x8C7FE812 for a range wider than 2^40 words; the
// statuses of hxnradvance otherwise.
uint32_t hxnrconsumed(const hxnrStream* stream, const void* earlier, uint64_t fewest, uint64_t most,
                      uint64_t* words);

}  // extern "C"
