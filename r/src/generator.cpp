// A stream as R's own generator, through R's interface for a user-supplied
// one (?Random.user): user_unif_rand draws the stream's uniform, the one
// the routines draw; user_unif_init is set.seed (R has scrambled the seed
// with 50 rounds of 69069 x + 1, which are undone, so that set.seed(5) is
// the stream of seed 5); and the words R keeps in .Random.seed are the
// stream's working state itself, so that saving and restoring .Random.seed
// resumes the sequence exactly.
//
// R holds at most 625 words there. The working state of every method fits
// (MT64's 2504 bytes but for its last four, which it does not use), and
// R's generator always asks for 625: then a .Random.seed that names a
// stream (a seed lumashuf_seeds() makes: the stream's origin and its child
// number, with a check) fits too, and R's generator becomes that stream
// at its next draw. The words R copies in are seen at the next draw, as
// changes to the first two words since the last one: another .Random.seed
// was put in place. Words that name no stream are drawn with the method
// use_lumashuf() registered (in a session without one, a future's worker,
// with the method of the last stream named).
#include <R_ext/Random.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "glue.h"

using namespace lumashuf;
using namespace lumashuf::r;

namespace {

constexpr int kSeedWords = 625;            // the most R keeps in .Random.seed
constexpr std::size_t kStateWords = 1024;  // room for any method's working state

// A .Random.seed that names a stream: its words after the kind.
constexpr std::uint32_t kNamedMark = 0x534D554C;  // "LUMS"
constexpr std::uint32_t kNamedVersion = 1;
enum NamedWord : std::size_t {
  kMark = 0,
  kVersion = 1,
  kMethod = 2,    // 16 bytes, NUL-padded
  kSeed = 6,      // then key, counter and child number, two words each, low first
  kCheck = 14,    // two words over the ones before
  kNamedWords = 16,
};

// R scrambles set.seed's number with 50 rounds of x -> 69069 x + 1 (mod
// 2^32) before it calls user_unif_init; the inverse of 69069 undoes them.
constexpr std::uint32_t inverse_of(std::uint32_t a) {
  std::uint32_t x = a;  // Newton's iteration doubles the bits right each round
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}
constexpr std::uint32_t kScramble = 69069u;
constexpr std::uint32_t kUnscramble = inverse_of(kScramble);
static_assert(kScramble * kUnscramble == 1u);

std::uint32_t unscrambled(std::uint32_t seed) {
  for (int i = 0; i < 50; ++i) seed = (seed - 1u) * kUnscramble;
  return seed;
}

std::uint64_t checksum(std::span<const std::uint32_t> words) {
  std::uint64_t h = 0x9E3779B97F4A7C15u;
  for (const std::uint32_t w : words) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
  }
  return h;
}

struct Registration {
  std::string method;
  std::uint64_t key = 0, counter = 0;
};

// R's generator: the words R copies to and from .Random.seed, on which the
// slots of the stream's method draw.
struct Generator {
  alignas(64) std::uint32_t words[kStateWords] = {};
  std::uint64_t seen = 0;      // words 0 and 1 after the last draw
  bool plain = false;          // a stream whose slots draw on the words
  std::optional<Stream> stream;  // its method's slots draw on the words
  double (*uniform)(void*) = nullptr;
  bool checked = false;  // draws that can fail go through the stream's checked fill
  std::optional<Registration> registered;
  std::optional<Stream> pending;  // use_lumashuf's stream, for the init its RNGkind makes
  double value = 0;

  void take(Stream s) {
    const NativeDraws draws = s.native();
    const MethodInfo info = s.info();
    std::memset(words, 0, sizeof words);
    std::memcpy(words, draws.state, static_cast<std::size_t>(info.working_bytes));
    uniform = draws.uniform;
    checked = info.draws_can_fail;
    stream = std::move(s);
    look();
  }
  // The method's slots for words already in place.
  void draw_with(Stream s) {
    uniform = s.native().uniform;
    checked = s.info().draws_can_fail;
    stream = std::move(s);
    plain = !checked;
  }
  void look() {
    std::memcpy(&seen, words, sizeof seen);
    plain = stream && !checked;
  }
};

Generator generator;

// Messages made under C++ and given to R's error or warning after every
// C++ object is gone: R's errors jump past C++ frames.
char pending_error[2048];
char pending_warning[2048];

void keep_text(char (&to)[2048], const std::string& text) {
  std::snprintf(to, sizeof to, "%s", text.c_str());
}

// A lumashuf_error with the text in pending_error, from code R calls
// without a .Call around it: built and signalled with R's own calls, no
// C++ object alive, as R's errors jump.
[[noreturn]] void signal_pending_error() {
  SEXP condition = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(condition, 0, Rf_mkString(pending_error));
  SET_VECTOR_ELT(condition, 1, R_NilValue);
  SET_VECTOR_ELT(condition, 2, Rf_ScalarReal(NA_REAL));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
  SET_STRING_ELT(names, 0, Rf_mkChar("message"));
  SET_STRING_ELT(names, 1, Rf_mkChar("call"));
  SET_STRING_ELT(names, 2, Rf_mkChar("status"));
  Rf_setAttrib(condition, R_NamesSymbol, names);
  SEXP classes = PROTECT(Rf_allocVector(STRSXP, 3));
  SET_STRING_ELT(classes, 0, Rf_mkChar("lumashuf_error"));
  SET_STRING_ELT(classes, 1, Rf_mkChar("error"));
  SET_STRING_ELT(classes, 2, Rf_mkChar("condition"));
  Rf_setAttrib(condition, R_ClassSymbol, classes);
  SEXP stop = PROTECT(Rf_lang2(Rf_install("stop"), condition));
  Rf_eval(stop, R_BaseEnv);
  UNPROTECT(4);
  Rf_error("%s", pending_error);  // stop() does not return
}

void say_no_number(double value) {
  keep_text(pending_error, "lumashuf: R's generator drew " + std::to_string(value) + " from " +
                               generator.stream->method() +
                               ": its state gives no number inside (0, 1); set.seed() or "
                               "use_lumashuf() starts a stream");
}

std::uint64_t word_pair(const std::uint32_t* w) { return w[0] | std::uint64_t{w[1]} << 32; }
void put_pair(std::uint32_t* w, std::uint64_t v) {
  w[0] = static_cast<std::uint32_t>(v);
  w[1] = static_cast<std::uint32_t>(v >> 32);
}

bool names_a_stream(const std::uint32_t* w) {
  return w[kMark] == kNamedMark && w[kVersion] == kNamedVersion &&
         word_pair(w + kCheck) == checksum(std::span(w, kCheck));
}

// The stream the words name: child j of the origin.
Stream named_stream(const std::uint32_t* w) {
  char method[17] = {};
  std::memcpy(method, w + kMethod, 16);
  const Stream origin(method, word_pair(w + kSeed), word_pair(w + kSeed + 2), word_pair(w + kSeed + 4));
  const std::uint64_t child = word_pair(w + kSeed + 6);
  if (child == 0) return origin;
  return std::move(origin.children(child, 1).front());
}

// Whether words put in place by hand give numbers at all: a state whose
// words are all 0 (or all round to 1) from here on is a fixed point no
// seeding reaches, on which a rejecting uniform would never end. Any other
// state gives a usable word among a few.
bool words_give_numbers(const Generator& g) {
  if (g.checked) return true;  // the hardware has no words of its own
  constexpr int kTries = 64;
  constexpr std::uint64_t kRoundsToOne = ~std::uint64_t{0} - 1023;
  alignas(64) std::uint32_t scratch[kStateWords];
  std::memcpy(scratch, g.words, sizeof scratch);
  const NativeDraws draws = g.stream->native();
  for (int i = 0; i < kTries; ++i) {
    const std::uint64_t word = draws.next64(scratch);
    if (word != 0 && word < kRoundsToOne) return true;
  }
  return false;
}

// Words that changed since the last draw: R copied in another .Random.seed.
// Returns false with the message in pending_error when no stream can draw.
bool meet_words() {
  Generator& g = generator;
  try {
    if (names_a_stream(g.words)) {
      g.take(named_stream(g.words));
    } else {
      if (!g.stream) {
        g.draw_with(Stream(g.registered ? g.registered->method : ""));
      } else if (g.registered && g.stream->method() != g.registered->method) {
        g.draw_with(Stream(g.registered->method));
      }
      if (!words_give_numbers(g)) {
        keep_text(pending_error, "lumashuf: the words in .Random.seed are a state of " +
                                     g.stream->method() +
                                     " that gives no number (its words are all 0, or all round "
                                     "to 1): set.seed() or use_lumashuf() starts a stream");
        return false;
      }
    }
    g.look();
    return true;
  } catch (const std::exception& e) {
    keep_text(pending_error, std::string("lumashuf: R's generator cannot go on: ") + e.what());
  }
  return false;
}

// 0 < value < 1, as one comparison of its bits: the doubles inside are
// those whose bits lie from 1 to the bits of 1.0 less one.
bool inside_unit(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits - 1 < 0x3FEFFFFFFFFFFFFFu;
}

bool draw_checked() {
  Generator& g = generator;
  try {
    g.stream->fill(std::span(&g.value, 1));
    return true;
  } catch (const std::exception& e) {
    keep_text(pending_error, std::string("lumashuf: R's generator: ") + e.what());
  }
  return false;
}

double* draw_slowly() {
  Generator& g = generator;
  // RNGkind() draws once from the generator it leaves, to seed the next;
  // use_lumashuf's stream takes no seed from it, so nothing is drawn.
  if (g.pending) {
    g.value = 0.5;
    return &g.value;
  }
  std::uint64_t first;
  std::memcpy(&first, g.words, sizeof first);
  if (first != g.seen || !g.stream) {
    if (!meet_words()) signal_pending_error();
  }
  if (g.checked) {
    if (!draw_checked()) signal_pending_error();
  } else {
    g.value = g.uniform(g.words);
  }
  if (!inside_unit(g.value)) {
    say_no_number(g.value);
    signal_pending_error();
  }
  g.look();
  return &g.value;
}

// The words of a seed lumashuf_seeds() made, after its kind.
const std::uint32_t* named_words(SEXP seed) {
  const auto* w = TYPEOF(seed) == INTSXP && XLENGTH(seed) == kSeedWords + 1
                      ? reinterpret_cast<const std::uint32_t*>(INTEGER(seed) + 1)
                      : nullptr;
  if (!w || !names_a_stream(w)) raise("not a seed of lumashuf_seeds(): its words name no stream");
  return w;
}

// A method whose words R's generator cannot take, by its record.
void refuse_refused(const Stream& s) {
  const MethodInfo info = s.info();
  if (!info.uniform_generator_refusal.empty())
    raise("R's generator cannot draw from " + info.name + ": it " + info.uniform_generator_refusal);
}

}  // namespace

extern "C" {

// The draw R makes for every uniform. Words other than those the last
// draw left, a stream whose draws can fail, or none yet, take the way
// round; the value is in (0, 1) or an error (R takes it as it comes, and
// its runif() asks again until one lies inside).
double* user_unif_rand(void) {
  Generator& g = generator;
  std::uint64_t first;
  std::memcpy(&first, g.words, sizeof first);
  if (first != g.seen || !g.plain) [[unlikely]] return draw_slowly();
  const double value = g.uniform(g.words);
  if (!inside_unit(value)) [[unlikely]] {
    say_no_number(value);
    signal_pending_error();
  }
  g.value = value;
  std::memcpy(&g.seen, g.words, sizeof g.seen);
  return &g.value;
}

// set.seed(n) under the user-supplied kind, and R's own initialisation when
// the kind is chosen: the stream use_lumashuf gave, else the stream of seed
// n of the registered method (or the one drawing now, or the default),
// with the registered key and counter.
void user_unif_init(Int32 scrambled) {
  Generator& g = generator;
  bool failed = false;
  pending_warning[0] = '\0';
  try {
    if (g.pending) {
      g.take(std::move(*g.pending));
      g.pending.reset();
    } else {
      const std::int32_t number = static_cast<std::int32_t>(unscrambled(scrambled));
      const Registration r = g.registered ? *g.registered
                                          : Registration{g.stream ? g.stream->method() : ""};
      Stream s(r.method, static_cast<std::uint64_t>(static_cast<std::int64_t>(number)), r.key,
               r.counter);
      if (number == 0 && s.info().takes_seed())
        keep_text(pending_warning, "set.seed(0) asks lumashuf for an automatic seed: the " +
                                       s.method() + " stream of seed " + std::to_string(s.seed()) +
                                       " (use_lumashuf(\"" + s.method() + "\", " +
                                       std::to_string(s.seed()) + ") repeats it)");
      g.take(std::move(s));
    }
  } catch (const std::exception& e) {
    keep_text(pending_error, std::string("lumashuf: ") + e.what());
    failed = true;
  }
  drop_messages();
  if (failed) signal_pending_error();
  if (pending_warning[0]) Rf_warning("%s", pending_warning);
}

int* user_unif_nseed(void) {
  static int words = kSeedWords;
  return &words;
}

int* user_unif_seedloc(void) { return reinterpret_cast<int*>(generator.words); }

// use_lumashuf: the stream R's generator takes at the init the following
// RNGkind("user-supplied") makes, and the method, key and counter set.seed
// uses from then on. `from` is a method name, a stream object (its copy,
// where it stands) or a seed of lumashuf_seeds().
SEXP generator_use(SEXP from, SEXP seed, SEXP key, SEXP counter) {
  return entry([&] {
    std::optional<Stream> s;
    if (TYPEOF(from) == EXTPTRSXP) {
      s.emplace(handle_of(from).stream);
    } else if (TYPEOF(from) == INTSXP) {
      s.emplace(named_stream(named_words(from)));
    } else {
      s.emplace(text_of(from, "the method"), seed_of(seed, "the seed"), unsigned_of(key, "the key"),
                unsigned_of(counter, "the counter"));
    }
    refuse_refused(*s);
    generator.pending = std::move(*s);
    generator.plain = false;  // the draw RNGkind makes before it takes the stream
    generator.registered =
        Registration{generator.pending->method(), generator.pending->key(), generator.pending->counter()};
    return R_NilValue;
  });
}

// At load, before R's generator interface first learns of this one: the
// stream it starts with, of the default method, registering nothing.
SEXP generator_arm() {
  return entry([&] {
    generator.pending.emplace(default_method(), 1);
    generator.plain = false;
    return R_NilValue;
  });
}

// After use_lumashuf's RNGkind: a stream it did not take is dropped.
SEXP generator_settle() {
  generator.pending.reset();
  generator.plain = generator.stream && !generator.checked;
  return R_NilValue;
}

// restore_r_generator: R's own generator is back; words that come in are
// drawn with the method of the last stream named.
SEXP generator_release() {
  generator.registered.reset();
  generator.pending.reset();
  return R_NilValue;
}

// The method R's generator draws with now, or NULL before any.
SEXP generator_method() {
  return entry([&] {
    if (!generator.stream) return R_NilValue;
    return Rf_mkString(generator.stream->method().c_str());
  });
}

// The .Random.seed values that name the next n children of s (its count
// of children given moves on, as children() moves it), under the kinds'
// code `kind`: the words name s's origin and the child's number.
SEXP generator_seeds(SEXP s, SEXP n, SEXP kind) {
  return entry([&] {
    Handle& h = handle_of(s);
    const Stream& origin = h.stream;
    refuse_refused(origin);
    const R_xlen_t count = count_of(n, "n");
    const std::uint64_t first = origin.children_given() + 1;
    h.stream.spawn(static_cast<std::size_t>(count));
    kept(s, h);
    const std::string method = origin.method();
    Rcpp::Shield<SEXP> out(Rf_allocVector(VECSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
      SEXP seed = Rf_allocVector(INTSXP, kSeedWords + 1);
      SET_VECTOR_ELT(out, i, seed);
      int* words = INTEGER(seed);
      std::memset(words, 0, sizeof(int) * (kSeedWords + 1));
      words[0] = Rf_asInteger(kind);
      auto* w = reinterpret_cast<std::uint32_t*>(words + 1);
      w[kMark] = kNamedMark;
      w[kVersion] = kNamedVersion;
      std::memcpy(w + kMethod, method.data(), std::min<std::size_t>(method.size(), 15));
      put_pair(w + kSeed, origin.seed());
      put_pair(w + kSeed + 2, origin.key());
      put_pair(w + kSeed + 4, origin.counter());
      put_pair(w + kSeed + 6, first + static_cast<std::uint64_t>(i));
      put_pair(w + kCheck, checksum(std::span<const std::uint32_t>(w, kCheck)));
    }
    return static_cast<SEXP>(out);
  });
}

// The stream a seed of lumashuf_seeds() names, as a stream object.
SEXP generator_named_stream(SEXP seed) {
  return entry([&] { return stream_object(named_stream(named_words(seed))); });
}

}  // extern "C"
