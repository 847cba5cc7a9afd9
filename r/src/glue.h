// What the R package's glue shares: the entry every .Call goes through,
// which turns the C++ package's refusals into R conditions of class
// lumashuf_error; the stream object R holds (an external pointer to a
// stream and where it stands, with the bytes R serialises beside it); and
// R's numbers as seeds, keys, counters and counts.
#pragma once

#include <Rcpp.h>

#include <lumashuf/random.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace lumashuf::r {

// Signals the R condition c("lumashuf_error", "error", "condition") with
// the message and the library's status (NA for a refusal of the C++
// package or of this one that is no status of the library). Never returns:
// R's unwinding goes through C++ as an exception, which entry() hands on.
[[noreturn]] void raise(const std::string& message, double status = NA_REAL);

// The library's messages: kept while its code runs (R's warnings may
// jump), and given to R as warnings once a call has succeeded, or
// dropped with the error whose text says them.
void hear_messages();
void speak_messages();
void drop_messages();

// Runs the body of a .Call and returns what it gives R.
template <class Body>
SEXP entry(Body body) {
  BEGIN_RCPP
  std::string message;
  double status = NA_REAL;
  try {
    Rcpp::Shield<SEXP> result(body());
    speak_messages();
    return static_cast<SEXP>(result);
  } catch (const Error& e) {
    message = e.what();
    status = static_cast<double>(e.status());
  } catch (const Rcpp::exception&) {
    throw;
  } catch (const std::bad_alloc&) {
    message = "lumashuf: not enough memory";
  } catch (const std::exception& e) {
    message = e.what();
  }
  drop_messages();
  raise(message, status);
  END_RCPP
}

// Where a stream stands: `origin_words` native words from its start at
// the working state `origin`, and since then between `fewest` and `most`
// words more (uniforms take a word each, rarely more; next64 of a 32-bit
// method takes two). The library counts the words exactly when asked.
struct Position {
  std::vector<std::byte> origin;
  std::uint64_t origin_words = 0;
  std::uint64_t fewest = 0, most = 0;
  bool origin_changed = true;  // not yet in the bytes R keeps

  void words(std::uint64_t n) {
    fewest += n;
    most += n;
  }
  void uniforms(std::uint64_t n) {
    fewest += n;
    most += 2 * n + 64;
  }
  void next64s(std::uint64_t n) {
    fewest += n;
    most += 2 * n;
  }
};

// What an R stream object points to.
struct Handle {
  Stream stream;
  Position position;
};

// The stream of an R stream object: one made here, or one R read back
// (saveRDS, a future's worker), made again from the bytes kept beside it.
Handle& handle_of(SEXP object);
// Keeps beside the pointer what R serialises of it, after a call that
// moved the stream or changed what it has given.
void kept(SEXP object, Handle& h);
// A new R stream object, standing at `words` from its start.
SEXP stream_object(Stream stream, std::uint64_t words = 0);
// The exact native words from the stream's start to where it stands, or
// the fewest it can be when the library finds no count in range.
std::uint64_t words_on(Handle& h, bool* exact);

// R's numbers. A seed is a whole number from -2^53 to 2^53, an integer, or
// a decimal text from -2^63 to 2^64 - 1; a negative one is a published
// SYSRANDOM, passed on as its 64-bit two's complement, which the C++
// package reads as the routines do. Keys, counters and word counts are the
// same without the sign; a count of values is from 0 to R's longest vector.
std::uint64_t seed_of(SEXP value, const char* what);
std::uint64_t unsigned_of(SEXP value, const char* what);
R_xlen_t count_of(SEXP value, const char* what);
std::string text_of(SEXP value, const char* what);
std::string decimal(std::uint64_t value);  // its decimal digits

}  // namespace lumashuf::r
