// The conditions, the stream objects and the numbers of glue.h.
#include "glue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

namespace lumashuf::r {
namespace {

// Above this bound neighbouring doubles lie 2 apart, so a whole number may have been rounded
// before it arrives. whole_of turns larger values away and asks for a text instead.
constexpr double kLargestExactDouble = 9007199254740992.0;  // 2^53

// The bytes R keeps of a stream object, in the external pointer's
// protected field (which R serialises with the pointer): the stream's own
// bytes, the working state its position counts from, and the counts.
enum Kept : R_xlen_t { kStreamBytes, kOrigin, kCounts, kKeptFields };

// R runs this when the object is collected, or at the end of the session, as both registrations
// ask for that. The address is cleared after the delete so that no one can follow it; handle_of
// reads a null address as a stream to make again from its bytes.
void finalize(SEXP object) {
  delete static_cast<Handle*>(R_ExternalPtrAddr(object));
  R_ClearExternalPtr(object);
}

// The vector comes back unprotected: store or shield it before the next R allocation, as
// keep_bytes does by setting it into the list at once.
SEXP raw_of(std::span<const std::byte> bytes) {
  SEXP raw = Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(RAW(raw), bytes.data(), bytes.size());
  return raw;
}

// A view, not a copy: it holds while the raw vector is reachable and not written over. A field not
// yet filled is NULL and gives an empty span.
std::span<const std::byte> bytes_of(SEXP raw) {
  if (TYPEOF(raw) != RAWSXP) return {};
  return {reinterpret_cast<const std::byte*>(RAW(raw)), static_cast<std::size_t>(XLENGTH(raw))};
}

// A raw field of the same size is written in place: nothing else holds it.
void keep_bytes(SEXP kept, R_xlen_t field, std::span<const std::byte> bytes) {
  // A new list holds NULL in its fields, so the first call allocates; later calls with the same
  // size reuse the vector, and a draw costs R no new memory here.
  SEXP old = VECTOR_ELT(kept, field);
  if (TYPEOF(old) == RAWSXP && static_cast<std::size_t>(XLENGTH(old)) == bytes.size()) {
    if (!bytes.empty()) std::memcpy(RAW(old), bytes.data(), bytes.size());
    return;
  }
  SET_VECTOR_ELT(kept, field, raw_of(bytes));
}

std::string type_name(SEXP value) {
  // The class goes before the storage type, so a factor is named "factor" and not "integer".
  SEXP klass = Rf_getAttrib(value, R_ClassSymbol);
  if (TYPEOF(klass) == STRSXP && XLENGTH(klass) > 0) return CHAR(STRING_ELT(klass, 0));
  return Rf_type2char(TYPEOF(value));
}

std::string shown(double x) {
  // 17 significant digits tell any two doubles apart, so the message shows the value that was
  // refused: 0.1 reads 0.10000000000000001.
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// One whole number from R, signed; `negative_allowed` for seeds.
struct Whole {
  // Sign and size are kept apart because no 64-bit type holds both 18446744073709551615 and a
  // negative seed. A minus zero text gives negative with magnitude 0, which the callers accept as
  // 0.
  std::uint64_t magnitude = 0;
  bool negative = false;
};

// Reads one whole number from an integer, a double or, with `texts`, a decimal string. A bare NA
// in R is a logical, so it is looked for before the type is judged; a factor is stored as
// integers, so it is refused by class, or its level codes would pass as numbers.
Whole whole_of(SEXP value, const char* what, bool texts) {
  const std::string name(what);
  if (TYPEOF(value) == LGLSXP && XLENGTH(value) == 1 && LOGICAL(value)[0] == NA_LOGICAL)
    raise(name + " is NA");
  if (Rf_isFactor(value) || (TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP &&
                             !(texts && TYPEOF(value) == STRSXP)))
    raise(name + " is " + (texts ? "a number or a decimal text" : "a number") + ", not " +
          (TYPEOF(value) == NILSXP ? std::string("NULL") : "a " + type_name(value)));
  if (XLENGTH(value) != 1)
    raise(name + " is one value, not " + std::to_string(XLENGTH(value)));
  Whole w;
  switch (TYPEOF(value)) {
    case INTSXP: {
      const int x = INTEGER(value)[0];
      if (x == NA_INTEGER) raise(name + " is NA");
      w.negative = x < 0;
      // Widened to 64 bits before the sign is turned, so that the negation cannot overflow an int:
      // -5 gives magnitude 5 with negative set.
      w.magnitude = w.negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(x))
                               : static_cast<std::uint64_t>(x);
      return w;
    }
    case REALSXP: {
      const double x = REAL(value)[0];
      // R's NA_real_ is a NaN, so this one test catches both.
      if (std::isnan(x)) raise(name + " is NA");
      if (!std::isfinite(x) || x != std::trunc(x))
        raise(name + " " + shown(x) + " is not a whole number");
      if (std::fabs(x) > kLargestExactDouble)
        raise(name + " " + shown(x) + " is beyond 2^53, where R's numbers stop holding every "
                                      "whole number: give it as a decimal text");
      w.negative = x < 0;
      w.magnitude = static_cast<std::uint64_t>(std::fabs(x));
      return w;
    }
    default: break;
  }
  SEXP text = STRING_ELT(value, 0);
  if (text == NA_STRING) raise(name + " is NA");
  const char* begin = CHAR(text);
  const char* end = begin + std::strlen(begin);
  const char* digits = begin;
  if (digits != end && *digits == '-') {
    w.negative = true;
    ++digits;
  }
  // from_chars takes no spaces and no plus sign, and stops at the first character that is no
  // digit: "12a" and "1e3" leave stop short of end and are refused. The form is checked before the
  // range, so an overlong number with a stray letter is reported as not decimal.
  const auto [stop, error] = std::from_chars(digits, end, w.magnitude);
  if (digits == end || stop != end || *digits == '+' || error == std::errc::invalid_argument)
    raise(name + " \"" + begin + "\" is not a decimal number");
  if (error == std::errc::result_out_of_range)
    raise(name + " " + begin + " is beyond 18446744073709551615, the largest 64-bit number");
  return w;
}

}  // namespace

namespace {
std::vector<Message> heard;
}

void hear_messages() {
  // The callback just stores the message. Calling R from inside the library could jump or throw
  // through its frames, so speaking waits for speak_messages, and drop_messages forgets what was
  // heard.
  Settings::process().on_message([](const Message& m) { heard.push_back(m); });
}

// Warnings and errors as R's warnings, notes and information as R's
// messages (the library's threshold says which it issues).
void speak_messages() {
  std::vector<Message> said;
  // The queue is emptied before the first message is spoken: under options(warn = 2) a warning
  // becomes an error and leaves this loop, and what was heard must not be said again by a later
  // call.
  said.swap(heard);
  for (const Message& m : said) {
    // R's message() is called with appendLF = FALSE, so the line break is put on here; warning()
    // adds its own and gets call. = FALSE instead. SET_TAG below gives the FALSE that name.
    Rcpp::Shield<SEXP> words(Rf_mkString(("lumashuf: " + m.text + (m.severity >= 3 ? "" : "\n")).c_str()));
    Rcpp::Shield<SEXP> no(Rf_ScalarLogical(FALSE));
    Rcpp::Shield<SEXP> call(Rf_lang3(Rf_install(m.severity >= 3 ? "warning" : "message"), words, no));
    SET_TAG(CDDR(call), Rf_install(m.severity >= 3 ? "call." : "appendLF"));
    Rcpp::Rcpp_fast_eval(call, R_BaseEnv);
  }
}

void drop_messages() { heard.clear(); }

// The call of the R function whose .Call is running: a builtin has no
// frame of its own, so the frame below a function called from here is it.
static SEXP current_call() {
  Rcpp::Shield<SEXP> name(Rf_mkString("lumashuf"));
  Rcpp::Shield<SEXP> space(R_FindNamespace(name));
  Rcpp::Shield<SEXP> call(Rf_lang1(Rf_install("call_of_caller")));
  return Rcpp::Rcpp_fast_eval(call, space);
}

// Builds the condition and signals it through R's stop(). Rcpp_fast_eval turns the jump R would
// make into a C++ exception, so the objects of the callers are destroyed on the way out. The text
// must be UTF-8, as it is marked so.
void raise(const std::string& message, double status) {
  Rcpp::Shield<SEXP> call(current_call());
  Rcpp::Shield<SEXP> text(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(text, 0, Rf_mkCharLenCE(message.data(), static_cast<int>(message.size()), CE_UTF8));
  Rcpp::List condition = Rcpp::List::create(Rcpp::Named("message") = text,
                                            Rcpp::Named("call") = call,
                                            Rcpp::Named("status") = status);
  condition.attr("class") = Rcpp::CharacterVector::create("lumashuf_error", "error", "condition");
  Rcpp::Shield<SEXP> stop(Rf_lang2(Rf_install("stop"), condition));
  Rcpp::Rcpp_fast_eval(stop, R_BaseEnv);
  // Checks such as those in whole_of go on without a return after raise, so control must not come
  // back from here.
  throw std::logic_error("stop() returned");
}

Handle& handle_of(SEXP object) {
  if (TYPEOF(object) != EXTPTRSXP || !Rf_inherits(object, "lumashuf_stream"))
    raise("not a lumashuf stream: a " + type_name(object) +
          " (lumashuf_stream() makes one)");
  // The usual case: the object was made in this session and its address is live. R does not save
  // the address of an external pointer, so an object loaded from a file comes with null and takes
  // the path below.
  if (void* address = R_ExternalPtrAddr(object)) return *static_cast<Handle*>(address);
  // Read back by R: made again from its bytes.
  SEXP kept_fields = R_ExternalPtrProtected(object);
  const std::span<const std::byte> bytes =
      TYPEOF(kept_fields) == VECSXP && XLENGTH(kept_fields) == kKeptFields
          ? bytes_of(VECTOR_ELT(kept_fields, kStreamBytes))
          : std::span<const std::byte>{};
  if (bytes.empty()) raise("the stream was freed: it holds neither a stream nor its bytes");
  // Owned by the unique_ptr while the rest can still throw; release() at the end leaves the Handle
  // to the object's finalizer.
  auto h = std::make_unique<Handle>(Handle{Stream::restore(bytes), {}});
  const std::span<const std::byte> origin = bytes_of(VECTOR_ELT(kept_fields, kOrigin));
  const std::span<const std::byte> counts = bytes_of(VECTOR_ELT(kept_fields, kCounts));
  std::uint64_t c[3] = {0, 0, 0};
  // Counts mean something only together with the state they count from. If either is missing,
  // counting starts at 0 from the state just restored.
  if (counts.size() == sizeof c && !origin.empty()) {
    std::memcpy(c, counts.data(), sizeof c);
    h->position.origin.assign(origin.begin(), origin.end());
  } else {
    h->position.origin = h->stream.working_state();
  }
  h->position.origin_words = c[0];
  h->position.fewest = c[1];
  h->position.most = c[2];
  h->position.origin_changed = false;
  R_SetExternalPtrAddr(object, h.get());
  R_RegisterCFinalizerEx(object, finalize, TRUE);
  return *h.release();
}

// Brings the bytes R would serialise up to date with the Handle. Code that moves the stream or its
// position must call this afterwards, or a saved object would come back at an earlier place. The
// origin is written just when it moved; the counts go in the order handle_of reads them.
void kept(SEXP object, Handle& h) {
  SEXP kept_fields = R_ExternalPtrProtected(object);
  const std::vector<std::byte> bytes = h.stream.save();
  keep_bytes(kept_fields, kStreamBytes, bytes);
  if (h.position.origin_changed) {
    keep_bytes(kept_fields, kOrigin, h.position.origin);
    h.position.origin_changed = false;
  }
  const std::uint64_t counts[3] = {h.position.origin_words, h.position.fewest, h.position.most};
  keep_bytes(kept_fields, kCounts, std::as_bytes(std::span(counts)));
}

SEXP stream_object(Stream stream, std::uint64_t words) {
  auto h = std::make_unique<Handle>(Handle{std::move(stream), {}});
  // The stream's present state becomes the origin, and `words` says how many words lie before it.
  h->position.origin = h->stream.working_state();
  h->position.origin_words = words;
  Rcpp::Shield<SEXP> kept_fields(Rf_allocVector(VECSXP, kKeptFields));
  Rcpp::Shield<SEXP> object(R_MakeExternalPtr(h.get(), R_NilValue, kept_fields));
  R_RegisterCFinalizerEx(object, finalize, TRUE);
  Handle& held = *h.release();
  Rf_setAttrib(object, R_ClassSymbol, Rf_mkString("lumashuf_stream"));
  kept(object, held);
  // The shields end with this return, so the caller has to protect the object before it allocates
  // again.
  return object;
}

// Gives the stream's position in words. Draws since the origin took between fewest and most words;
// if the two differ, consumed() finds the true number from the two states, and the origin moves up
// to here. With origin_words 100 and a range of 10 to 14, a finding of 12 makes the origin 112 and
// the range 0. If it cannot be found, the position stays as it was, and the answer is the lower
// bound, 110, with *exact false.
std::uint64_t words_on(Handle& h, bool* exact) {
  Position& p = h.position;
  *exact = true;
  if (p.fewest != p.most) {
    try {
      const std::uint64_t taken = h.stream.consumed(p.origin, p.fewest, p.most);
      p.origin = h.stream.working_state();
      p.origin_words += taken;
      p.fewest = p.most = 0;
      // Tells kept() to write the new origin; without it the saved counts would refer to the old
      // state.
      p.origin_changed = true;
    } catch (const std::invalid_argument&) {
      *exact = false;
      return p.origin_words + p.fewest;
    }
  }
  return p.origin_words + p.fewest;
}

std::uint64_t seed_of(SEXP value, const char* what) {
  const Whole w = whole_of(value, what, true);
  if (!w.negative) return w.magnitude;
  if (w.magnitude > (std::uint64_t{1} << 63))
    raise(std::string(what) + " " + CHAR(Rf_asChar(value)) +
          " is below -9223372036854775808, the smallest seed a SYSRANDOM shows");
  // A negative seed wraps modulo 2^64, so -1 is 18446744073709551615, the same mapping
  // user_unif_init gets by its casts. The bound above lets -2^63 itself through.
  return std::uint64_t{0} - w.magnitude;
}

std::uint64_t unsigned_of(SEXP value, const char* what) {
  const Whole w = whole_of(value, what, true);
  if (w.negative && w.magnitude != 0)
    raise(std::string(what) + " " + CHAR(Rf_asChar(value)) + " is below 0");
  return w.magnitude;
}

R_xlen_t count_of(SEXP value, const char* what) {
  // Texts are refused here, unlike for seeds and keys, so a count is at most 2^53 before it is
  // held against R's own limit.
  const Whole w = whole_of(value, what, false);
  if (w.negative && w.magnitude != 0)
    raise(std::string(what) + " " + CHAR(Rf_asChar(value)) + " is below 0");
  if (w.magnitude > static_cast<std::uint64_t>(R_XLEN_T_MAX))
    raise(std::string(what) + " " + CHAR(Rf_asChar(value)) + " is more than R's longest vector");
  return static_cast<R_xlen_t>(w.magnitude);
}

std::string text_of(SEXP value, const char* what) {
  if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING)
    raise(std::string(what) + " is one text, not " +
          (TYPEOF(value) == STRSXP ? std::to_string(XLENGTH(value)) + " texts or NA"
                                   : "a " + type_name(value)));
  // R may hold the string in another encoding; it is translated to UTF-8 and copied at once, since
  // R's buffer for the translation is temporary.
  return Rf_translateCharUTF8(STRING_ELT(value, 0));
}

std::string decimal(std::uint64_t value) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room. It writes no
  // closing NUL, hence the string made from two pointers.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

}  // namespace lumashuf::r
