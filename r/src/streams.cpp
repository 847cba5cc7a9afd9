// Streams for R: made from a method and R's numbers, their draws filled
// into new R vectors through the C++ package's bulk forms, their jumps,
// where they stand, and the list of methods.
#include <charconv>
#include <cstring>
#include <optional>
#include <span>

#include "glue.h"

using namespace lumashuf;
using namespace lumashuf::r;

namespace {

// Draws of words go through a buffer of this many on the stack.
constexpr std::size_t kChunk = 4096;

// "uniform" is the stream's own uniform, the one the routines draw (the
// method's uniform_native where it has one), and "descriptor_uniform" the
// descriptor's slot of that name, as lumahost draw's --slot says them.
std::optional<Uniform> slot_named(const std::string& name) {
  // None means the stream's own uniform: stream_uniforms then calls fill without a slot. The test
  // comes first because the next line hands the library its own name "uniform" for
  // "descriptor_uniform".
  if (name == "uniform") return std::nullopt;
  const std::optional<Uniform> slot = find_uniform(name == "descriptor_uniform" ? "uniform" : name);
  if (!slot) {
    std::string known = "uniform, descriptor_uniform";
    // Walks the enumerators by number, so the slots from uniform_native to uniform_full must stay
    // consecutive; one placed outside that range would be found by name but missing from this
    // message.
    for (int u = static_cast<int>(Uniform::uniform_native); u <= static_cast<int>(Uniform::uniform_full); ++u)
      known += ", " + std::string(name_of(static_cast<Uniform>(u)));
    raise("no uniform slot \"" + name + "\": the slots are " + known);
  }
  return slot;
}

// An R character vector of the values, marked as UTF-8. Its shield ends on return, so the caller
// must protect the result before anything else allocates, as method_table does.
SEXP texts(const std::vector<std::string>& values) {
  Rcpp::Shield<SEXP> out(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i)
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), Rf_mkCharCE(values[i].c_str(), CE_UTF8));
  return out;
}

}  // namespace

extern "C" {

SEXP stream_new(SEXP method, SEXP seed, SEXP key, SEXP counter) {
  return entry([&] {
    // The four conversions are arguments of one constructor call, so C++ does not fix their order:
    // with two bad values, either may be the one reported. The new object stands at word 0, the
    // default of stream_object.
    return stream_object(Stream(text_of(method, "the method"), seed_of(seed, "the seed"),
                                unsigned_of(key, "the key"), unsigned_of(counter, "the counter")));
  });
}

// What print and format show: the stream's origin and where it stands.
SEXP stream_info(SEXP s) {
  return entry([&] {
    Handle& h = handle_of(s);
    bool exact = true;
    const std::uint64_t words = words_on(h, &exact);
    kept(s, h);
    // The 64-bit numbers go out as decimal text, since an R double holds whole numbers exactly
    // only up to 2^53. When exact is false, words is the fewest the stream can have taken.
    Rcpp::List info = Rcpp::List::create(
        Rcpp::Named("method") = h.stream.method(), Rcpp::Named("seed") = decimal(h.stream.seed()),
        Rcpp::Named("key") = decimal(h.stream.key()),
        Rcpp::Named("counter") = decimal(h.stream.counter()),
        Rcpp::Named("end_value") = static_cast<double>(h.stream.end_value()),
        Rcpp::Named("words") = decimal(words), Rcpp::Named("exact") = exact,
        Rcpp::Named("child") = decimal(h.stream.child_number()),
        Rcpp::Named("children_given") = decimal(h.stream.children_given()));
    return static_cast<SEXP>(info);
  });
}

SEXP stream_draw32(SEXP s, SEXP n) {
  return entry([&] {
    Handle& h = handle_of(s);
    const R_xlen_t count = count_of(n, "n");
    // Doubles, because R's integers are signed and end at 2^31 - 1, while a double holds every
    // 32-bit word exactly.
    Rcpp::Shield<SEXP> out(Rf_allocVector(REALSXP, count));
    double* to = REAL(out);
    std::uint32_t words[kChunk];
    // A count of 10000 is filled as 4096, 4096 and 1808 words; a count of 0 skips the loop and
    // gives an empty vector.
    for (R_xlen_t done = 0; done < count;) {
      const std::size_t m = static_cast<std::size_t>(std::min<R_xlen_t>(count - done, kChunk));
      h.stream.fill(std::span(words, m));
      for (std::size_t i = 0; i < m; ++i) to[done + static_cast<R_xlen_t>(i)] = words[i];
      done += static_cast<R_xlen_t>(m);
    }
    // One native word per value, so fewest and most grow alike and the range between them gets no
    // wider.
    h.position.words(static_cast<std::uint64_t>(count));
    kept(s, h);
    return static_cast<SEXP>(out);
  });
}

SEXP stream_draw64(SEXP s, SEXP n) {
  return entry([&] {
    Handle& h = handle_of(s);
    const R_xlen_t count = count_of(n, "n");
    // Texts, because a 64-bit word above 2^53 may have no exact double.
    Rcpp::Shield<SEXP> out(Rf_allocVector(STRSXP, count));
    std::uint64_t words[kChunk];
    char digits[24];
    for (R_xlen_t done = 0; done < count;) {
      const std::size_t m = static_cast<std::size_t>(std::min<R_xlen_t>(count - done, kChunk));
      h.stream.fill(std::span(words, m));
      for (std::size_t i = 0; i < m; ++i) {
        // The largest value, 18446744073709551615, has 20 digits and so fits the 24 bytes; the
        // conversion cannot fail. It writes no terminating null, which is why the length is passed
        // on below.
        const auto end = std::to_chars(digits, digits + sizeof digits, words[i]).ptr;
        SET_STRING_ELT(out, done + static_cast<R_xlen_t>(i),
                       Rf_mkCharLen(digits, static_cast<int>(end - digits)));
      }
      done += static_cast<R_xlen_t>(m);
    }
    // A 64-bit draw may take one native word or two: 1000 draws add 1000 to fewest and 2000 to
    // most, and words_on settles the number when asked.
    h.position.next64s(static_cast<std::uint64_t>(count));
    kept(s, h);
    return static_cast<SEXP>(out);
  });
}

SEXP stream_uniforms(SEXP s, SEXP n, SEXP slot) {
  return entry([&] {
    Handle& h = handle_of(s);
    const R_xlen_t count = count_of(n, "n");
    // The slot is looked up before anything is drawn, so an unknown name leaves the stream where
    // it stood.
    const std::optional<Uniform> chosen = slot_named(text_of(slot, "the slot"));
    Rcpp::Shield<SEXP> out(Rf_allocVector(REALSXP, count));
    // R's own vector is filled in place, with no buffer between, since its elements are already
    // doubles.
    const std::span<double> values(REAL(out), static_cast<std::size_t>(count));
    if (chosen)
      h.stream.fill(values, *chosen);
    else
      h.stream.fill(values);
    // 100 uniforms add 100 to fewest and 264 to most, whichever slot was chosen.
    h.position.uniforms(static_cast<std::uint64_t>(count));
    kept(s, h);
    return static_cast<SEXP>(out);
  });
}

SEXP stream_advance(SEXP s, SEXP words) {
  return entry([&] {
    Handle& h = handle_of(s);
    const std::uint64_t n = unsigned_of(words, "the words");
    h.stream.advance(n);
    // Reached only once advance has returned: if it throws, the position stays as it was.
    h.position.words(n);
    kept(s, h);
    // The same object comes back, moved in place; no second stream is made.
    return s;
  });
}

// The next n children of the stream (Stream::spawn), as stream objects.
SEXP stream_children(SEXP s, SEXP n) {
  return entry([&] {
    Handle& h = handle_of(s);
    const R_xlen_t count = count_of(n, "n");
    std::vector<Stream> made = h.stream.spawn(static_cast<std::size_t>(count));
    // Spawning changes what the stream has given, though no words are counted for it. The bytes
    // are renewed before the R objects are made, so they already account for these children if an
    // allocation below fails.
    kept(s, h);
    Rcpp::Shield<SEXP> out(Rf_allocVector(VECSXP, count));
    // Each new object goes straight into the shielded list, which protects it while the next is
    // made.
    for (R_xlen_t i = 0; i < count; ++i)
      SET_VECTOR_ELT(out, i, stream_object(std::move(made[static_cast<std::size_t>(i)])));
    return static_cast<SEXP>(out);
  });
}

// The whole stream as bytes (Stream::save), with the native words from its
// start to where it stands.
SEXP stream_state(SEXP s) {
  return entry([&] {
    Handle& h = handle_of(s);
    bool exact = true;
    const std::uint64_t words = words_on(h, &exact);
    kept(s, h);
    const std::vector<std::byte> bytes = h.stream.save();
    Rcpp::RawVector state(bytes.size());
    // An empty vector has no first element to take the address of.
    if (!bytes.empty()) std::memcpy(&state[0], bytes.data(), bytes.size());
    // stream_restore checks the class and reads words back; it takes the method from the restored
    // stream, not from this attribute.
    state.attr("method") = h.stream.method();
    state.attr("words") = decimal(words);
    state.attr("class") = "lumashuf_state";
    return static_cast<SEXP>(state);
  });
}

// The stream the bytes of state() hold, going on from where it stood; into
// `s` when given, which must be of the same method.
SEXP stream_restore(SEXP s, SEXP state) {
  return entry([&] {
    if (TYPEOF(state) != RAWSXP || !Rf_inherits(state, "lumashuf_state"))
      raise("a state is what state() gives, not a " + std::string(Rf_type2char(TYPEOF(state))));
    Stream restored = Stream::restore(
        std::span(reinterpret_cast<const std::byte*>(RAW(state)), static_cast<std::size_t>(XLENGTH(state))));
    // Stays 0 if the attribute is missing or is not a single text.
    std::uint64_t words = 0;
    SEXP shown = Rf_getAttrib(state, Rf_install("words"));
    if (TYPEOF(shown) == STRSXP && XLENGTH(shown) == 1) words = unsigned_of(shown, "the state's words");
    if (Rf_isNull(s)) return stream_object(std::move(restored), words);
    Handle& h = handle_of(s);
    // Checked before h is touched, so a state of another method leaves the stream and its position
    // as they were.
    if (restored.method() != h.stream.method())
      raise("the state is of a " + restored.method() + " stream, not of this " + h.stream.method() +
            " one");
    h.stream = std::move(restored);
    // The working state is read from h.stream, as restored has been moved from. A state saved at
    // word 500 gives origin_words 500 with fewest and most 0, and origin_changed starts true, so
    // kept() knows the origin is new.
    h.position = Position{h.stream.working_state(), words};
    kept(s, h);
    return s;
  });
}

// Every method once, as the columns of a data frame.
SEXP method_table() {
  return entry([&] {
    const std::vector<MethodInfo> all = methods();
    const std::size_t n = all.size();
    // Element i of every column belongs to method i, so all the columns must have length n.
    std::vector<std::string> name(n), aliases(n), description(n);
    Rcpp::IntegerVector seed_bits(n);
    Rcpp::LogicalVector deterministic(n), available(n), can_advance(n), draws_can_fail(n);
    Rcpp::IntegerVector counter_bits(n);
    std::vector<std::string> key_limit(n);
    std::vector<std::string> generator_refusal(n), children_refusal(n), not_for_new_work(n);
    std::vector<std::string> max_seed(n), max_key(n);
    for (std::size_t i = 0; i < n; ++i) {
      const MethodInfo& m = all[i];
      name[i] = m.name;
      // The separator is added only once the text has something in it: aliases a and b give "a,
      // b", and a method without aliases keeps an empty text.
      for (const std::string& a : m.aliases) aliases[i] += (aliases[i].empty() ? "" : ", ") + a;
      description[i] = m.description;
      seed_bits[i] = m.seed_bits;
      // Limits are given as text because seeds and keys can run to 2^64 - 1, beyond what R's
      // numbers hold exactly.
      max_seed[i] = std::to_string(m.max_seed);
      max_key[i] = std::to_string(m.max_key);
      deterministic[i] = m.deterministic();
      available[i] = m.available;
      can_advance[i] = m.can_advance;
      draws_can_fail[i] = m.draws_can_fail;
      key_limit[i] = std::to_string(m.key_limit);
      counter_bits[i] = m.counter_bits;
      // R's generator takes the stream's uniforms, not its words.
      generator_refusal[i] = m.uniform_generator_refusal;
      children_refusal[i] = m.children_refusal;
      not_for_new_work[i] = m.not_for_new_work;
    }
    // The temporary shields last until this whole statement ends, so each text column stays
    // protected while the later ones and the list are allocated.
    Rcpp::List table = Rcpp::List::create(
        Rcpp::Named("name") = Rcpp::Shield<SEXP>(texts(name)),
        Rcpp::Named("aliases") = Rcpp::Shield<SEXP>(texts(aliases)),
        Rcpp::Named("description") = Rcpp::Shield<SEXP>(texts(description)),
        Rcpp::Named("seed_bits") = seed_bits,
        Rcpp::Named("max_seed") = Rcpp::Shield<SEXP>(texts(max_seed)),
        Rcpp::Named("max_key") = Rcpp::Shield<SEXP>(texts(max_key)),
        Rcpp::Named("deterministic") = deterministic, Rcpp::Named("available") = available,
        Rcpp::Named("key_limit") = Rcpp::Shield<SEXP>(texts(key_limit)),
        Rcpp::Named("counter_bits") = counter_bits, Rcpp::Named("draws_can_fail") = draws_can_fail,
        Rcpp::Named("can_advance") = can_advance,
        Rcpp::Named("generator_refusal") = Rcpp::Shield<SEXP>(texts(generator_refusal)),
        Rcpp::Named("children_refusal") = Rcpp::Shield<SEXP>(texts(children_refusal)),
        Rcpp::Named("not_for_new_work") = Rcpp::Shield<SEXP>(texts(not_for_new_work)));
    return static_cast<SEXP>(table);
  });
}

}  // extern "C"
