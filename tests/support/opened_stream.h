// A stream of the library's code opened as every layer opens one, through
// hxnr::open_stream, for the tests that need a stream of a method with
// given numbers rather than the initialization itself. A request the
// library refuses is a mistake in the test: it stops the program, saying so.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "hxnr/open_stream.h"

namespace luma::test {

inline hxnrStream* open_test_stream(const hxnr::StreamRequest& request) {
  hxnrStream* s = hxnr::new_stream();
  if (!s) {
    std::fprintf(stderr, "no memory for a stream block\n");
    std::abort();
  }
  hxnr::RequestRefusal refusal;
  if (hxnr::open_stream(request, s, &refusal) != 0) {
    std::fprintf(stderr, "the test's stream was refused: %s\n", refusal.text);
    std::abort();
  }
  return s;
}

// `method` with the seed, key and counter given.
inline hxnrStream* open_test_stream(const char* method, uint64_t seed = 0, uint64_t key = 0,
                                    uint64_t counter = 0) {
  hxnr::StreamRequest request;
  request.method = method;
  request.seed = seed;
  request.key = key;
  request.counter = counter;
  return open_test_stream(request);
}

}  // namespace luma::test
