// lumashuf's random numbers for C++ programs: every method of the library
// as streams with seed, key and counter, and RANDPERM's and
// RANDPERK's permutations over a program's own values.
//
//   #include <lumashuf/random.hpp>
//
//   lumashuf::Stream s("FRY4X64", 42, 7, 0);   // method, seed, key, counter
//   std::uint64_t x = s.next64();
//   double u = s.uniform();                    // the uniform the routines draw
//   std::shuffle(v.begin(), v.end(), s);       // a uniform random bit generator
//   lumashuf::randperm(v, s);                  // CALL RANDPERM's exchanges
//
// A stream gives exactly the library's sequence for its method, seed, key
// and counter, the same as the module's routines and `lumahost draw`; a
// seed is taken as SYSRANDOM publishes it, so that a 32-bit method's
// negative SYSRANDOM (Stream("MT32", -1294967296)) repeats the routines'
// run. Every refusal throws lumashuf::Error, a std::invalid_argument with
// the library's status and its precise reason; running out of memory is
// std::bad_alloc. Nothing falls back silently. One stream belongs to one
// thread at a time. docs/cpp-api.md has the whole contract.
#pragma once

// Under an older standard the one error below is all the compiler says.
#if __cplusplus < 202002L
#error "lumashuf needs C++20: compile with -std=c++20 or later"
#else

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lumashuf/export.hpp"
#include "lumashuf/settings.hpp"

extern "C" {
struct hxnrStream;  // the library's stream record
}

namespace lumashuf {

// Every refusal of the package: the library's status (0x8C7FE80E for a
// value refused that has no status of its own) and the precise reason, the
// call it refused first.
class LUMASHUF_API Error : public std::invalid_argument {
 public:
  Error(std::uint32_t status, const std::string& what);
  std::uint32_t status() const noexcept { return status_; }
  // The method cannot run here: RDRAND without the processor's
  // instruction, or an instruction that stopped giving numbers.
  bool unavailable() const noexcept;

 private:
  std::uint32_t status_;
};

// The uniform slots of a method, by their names: the method's default
// (`uniform`), its own (`uniform_native`, where it has one), the plain
// scaled output, and every interval at 32-, 53- and 64-bit resolution.
// A method fills the u32_* family or the u53_*, u64_* and uniform_full
// families, as its native output is 32 or 64 bits wide.
#define LUMASHUF_UNIFORM_SLOTS(SLOT)                                                        \
  SLOT(uniform) SLOT(uniform_native) SLOT(uniform_scaled) SLOT(u32_open_reject)             \
  SLOT(u32_open_mid) SLOT(u32_open_closed) SLOT(u32_closed_open) SLOT(u32_closed)           \
  SLOT(u53_open_reject) SLOT(u53_open_odd) SLOT(u53_open_closed) SLOT(u53_closed_open)      \
  SLOT(u53_closed) SLOT(u64_open_reject) SLOT(u64_open_odd) SLOT(u64_open_closed)           \
  SLOT(u64_closed_open) SLOT(u64_closed) SLOT(uniform_full)
#define LUMASHUF_UNIFORM_ENUMERATOR(name) name,
enum class Uniform : int { LUMASHUF_UNIFORM_SLOTS(LUMASHUF_UNIFORM_ENUMERATOR) };
#undef LUMASHUF_UNIFORM_ENUMERATOR
LUMASHUF_API std::string_view name_of(Uniform slot);
LUMASHUF_API std::optional<Uniform> find_uniform(std::string_view name);

// How a method's streams give children (Stream::children, Stream::spawn).
enum class ChildrenBy {
  refused,  // none, for the reason MethodInfo::children_refusal gives
  counter,  // child j: the same seed and key, the counter counter() + j
  jump,     // child j: the same seed, the sequence 2^64 j words on
};

// What a method is: what its initializer describes and what its record
// says of it, every fact in one place.
struct MethodInfo {
  std::string name;                  // canonical, as Stream::method() gives it
  std::vector<std::string> aliases;  // the other names that install it
  std::string description;           // empty for RANUNI
  int seed_bits = 0;                 // 64, 32, 31, or 0: takes no seed
  std::uint32_t flags = 0;           // the descriptor's property bits
  std::uint64_t max_seed = 0;
  std::uint64_t max_key = 0;         // 0: takes no key
  std::uint64_t state_bytes = 0;     // what load() fills; 0: cannot load
  std::int64_t working_bytes = 0;    // the whole working state
  bool available = true;             // this processor runs it (RDRAND may not)
  bool draws_can_fail = false;       // a draw can get no number (RDRAND)
  bool can_advance = false;          // advance() exists (every method but RDRAND)
  bool advance_steps = false;        // advance(n) steps n words, with no jump (XOR128, MH3)
  // Empty: numpy's Generator can take its words; else why not, a sentence
  // that follows the method's name.
  std::string generator_refusal;
  // Empty: R's generator, which takes only the stream's uniforms, can draw
  // from it; else why not, a sentence that follows the method's name.
  std::string uniform_generator_refusal;
  // Empty: for new work; else why not, and what to use instead.
  std::string not_for_new_work;
  ChildrenBy children = ChildrenBy::refused;
  std::string children_refusal;      // why a refusing method gives none
  // The largest key a stream takes: max_key where the counter has its own
  // slot, else the limit of the word key and counter share (2^20 - 1 for
  // 64-bit methods, 1023 for 32-bit ones) where that is smaller.
  std::uint64_t key_limit = 0;
  int counter_bits = 0;              // the low bits of a counter that reach the state
  LUMASHUF_API bool deterministic() const;  // a seed repeats its sequence
  LUMASHUF_API bool takes_seed() const;
  LUMASHUF_API bool takes_key() const;
};

// Every method, family by family as the library lists them, each once
// with all its names.
LUMASHUF_API std::vector<MethodInfo> methods();
// The method an accepted name or alias installs, compared as the library
// compares (whole, without regard to case); nothing for any other name.
LUMASHUF_API std::optional<MethodInfo> find_method(std::string_view name);
// The library's default method, installed when neither a name nor the
// setting asks for one.
LUMASHUF_API std::string default_method();

// How load() treats bytes that do not fill the loadable state.
enum class LoadMode {
  exact,      // exactly the loadable state's bytes, else an error
  fill,       // the rest made from the bytes word by word (the library's default)
  copy,       // the bytes copied, the rest left as it is
  replicate,  // the bytes repeated until the state is full
};
// What the library's loader did.
enum class LoadResult : int { nothing = 0, copied = 1, whole = 2, replicated = 3, filled = 4 };

// A stream's state and its draws, for a caller that drives them itself
// (numpy's bitgen_t, say): each function takes `state`.
struct NativeDraws {
  void* state = nullptr;
  std::uint32_t (*next32)(void*) = nullptr;
  std::uint64_t (*next64)(void*) = nullptr;
  double (*uniform)(void*) = nullptr;  // the stream's uniform
};

class Slots;
class Stream;
namespace detail {
// The next run of one kind of draw, drawn ahead: where it starts and ends.
template <class Value>
struct Run {
  const Value* begin;
  const Value* end;
};
LUMASHUF_API Run<std::uint64_t> draw_ahead64(Stream& s);
LUMASHUF_API Run<std::uint32_t> draw_ahead32(Stream& s);
LUMASHUF_API Run<double> draw_ahead_uniform(Stream& s);
LUMASHUF_API Run<double> draw_ahead_slot(Stream& s, Uniform slot);
// Throws the Error of a stream that was moved from.
[[noreturn]] LUMASHUF_API void moved_from();
}  // namespace detail

// A random stream of one method. A std::uniform_random_bit_generator of
// 64-bit words (next64), so that every standard algorithm and distribution
// takes it. Movable; a copy continues the same sequence independently.
class LUMASHUF_API Stream {
 public:
  using result_type = std::uint64_t;
  static constexpr result_type min() noexcept { return 0; }
  static constexpr result_type max() noexcept { return std::numeric_limits<result_type>::max(); }

  // Everything a stream is made from. A request the method would not take
  // as it stands throws Error with the reason: an unknown name, a seed
  // above the method's largest, a key above the largest a stream of it
  // takes (key_limit: max_key where the counter has a slot of its own,
  // else the share of the word it packs key and counter into, 2^20 - 1 or
  // 1023), a seed, key or counter it takes none of, counter bits beyond
  // what reaches its state.
  struct Request {
    // Any accepted name or alias; empty for the setting's method (else
    // MTHYBRID).
    std::string_view method;
    // 0 asks for an automatic seed. A seed as SYSRANDOM publishes it: a
    // 32-bit method takes a negative one from -2^31 to -1 (its seeds from
    // 2^31 on, printed signed) as its low 32 bits, a 64-bit method a
    // negative one as its two's complement.
    std::uint64_t seed = 0;
    // The seed as a real number instead, derived as the library derives a
    // host's real seed (a number that is not a whole one within the
    // method's largest becomes one; seed() is the seed in use).
    std::optional<double> real_seed;
    std::uint64_t key = 0;  // 0 changes nothing
    // The key as a real number instead: a whole number, applied as such.
    std::optional<double> real_key;
    std::uint64_t counter = 0;   // 0 changes nothing
    std::uint64_t position = 0;  // native words moved on at once, as advance() moves
  };
  explicit Stream(const Request& request, Settings settings = Settings::process());
  // The same with the method, seed, key and counter alone.
  explicit Stream(std::string_view method = {}, std::uint64_t seed = 0, std::uint64_t key = 0,
                  std::uint64_t counter = 0, Settings settings = Settings::process());
  // Seed and key given as real numbers (Request::real_seed, real_key).
  static Stream from_real(std::string_view method, double seed, double key = 0,
                          std::uint64_t counter = 0, Settings settings = Settings::process());

  // A stream moved from throws Error (status 0x803FC002) at any call
  // until another is assigned to it.
  Stream(const Stream& other);
  Stream& operator=(const Stream& other);
  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  ~Stream();

  result_type operator()() { return next64(); }
  // Each single draw takes its value from a run of that kind of draw made
  // ahead through the library's bulk form (docs/cpp-api.md says what each
  // costs). A draw of another kind, and everything that looks at the
  // state, first gives back what was drawn ahead and not taken, so that
  // each sees the state exactly where the stream's sequence stands; runs
  // grow while one kind is drawn and shrink to single draws while kinds
  // alternate.
  std::uint64_t next64() {
    if (ahead64_ == end64_) [[unlikely]]
      begin_run(&ahead64_, &end64_, detail::draw_ahead64(*this));
    return *ahead64_++;
  }
  std::uint32_t next32() {
    if (ahead32_ == end32_) [[unlikely]]
      begin_run(&ahead32_, &end32_, detail::draw_ahead32(*this));
    return *ahead32_++;
  }
  // The uniform in (0, 1) the routines draw: the method's own where it has
  // one, else its default.
  double uniform() {
    if (ahead_uniform_ == end_uniform_) [[unlikely]]
      begin_run(&ahead_uniform_, &end_uniform_, detail::draw_ahead_uniform(*this));
    return *ahead_uniform_++;
  }
  // Any uniform slot; throws for a slot the method leaves empty.
  double uniform(Uniform slot) {
    if (ahead_slot_ == end_slot_ || slot_ahead_ != static_cast<int>(slot)) [[unlikely]]
      begin_run(&ahead_slot_, &end_slot_, detail::draw_ahead_slot(*this, slot));
    return *ahead_slot_++;
  }

  // As many values as the span holds, exactly as one call per value gives
  // them, through the library's bulk forms.
  void fill(std::span<std::uint32_t> out);
  void fill(std::span<std::uint64_t> out);
  void fill(std::span<double> out);
  void fill(std::span<double> out, Uniform slot);

  std::string method() const;       // canonical name
  std::string description() const;
  std::uint64_t seed() const;       // the seed in use, what SYSRANDOM publishes
  std::uint32_t end_value() const;  // what SYSRANEND publishes
  std::uint64_t key() const;
  std::uint64_t counter() const;
  MethodInfo info() const;

  // The library's dump of the state, as its lines (32- or 64-bit words,
  // four to a line); `count` words at most.
  std::string dump32(int count = std::numeric_limits<int>::max()) const;
  std::string dump64(int count = std::numeric_limits<int>::max()) const;
  // The bytes load() fills: the method's loadable state.
  std::vector<std::byte> loadable_state() const;
  // Fills the loadable state from bytes through the library's loader.
  LoadResult load(std::span<const std::byte> bytes, LoadMode mode = LoadMode::exact);

  // Moves the stream `words` native words on (32-bit words for methods
  // whose output is 32 bits wide, as next32 takes them; 64-bit words for
  // the others), leaving exactly the state that many draws would, by a jump
  // where the method has one. RDRAND repeats nothing and cannot advance.
  // It cuts one run into consecutive parts, and gives tasks no streams of
  // their own: the parts of one PCG64I or PCG32I stream advanced by powers
  // of two are correlated (give tasks children, seeds or FRY4X64 counters).
  void advance(std::uint64_t words);
  // Children first to first + n - 1 (first >= 1) of the stream as it was
  // made (its method, the seed in use, key and counter; not where it
  // stands): streams independent of it and of each other, the same for the
  // same origin. Methods with counters give child j the counter
  // counter() + j; XOR1024, XOR4096 and XORGENS give it the sequence from
  // the seed 2^64 j words on (2 (first + n - 1) advances in all; XOR1024's
  // children inherit its linear low bits, no weaker than one stream: use
  // their upper bits, or XOR4096 or XORGENS); the other
  // methods refuse with the reason (Error), as does a
  // counter beyond what the method takes, or more children than memory
  // holds at once (each message says how many can be made).
  // docs/distributed.md has the table. Each child knows its number.
  std::vector<Stream> children(std::uint64_t first, std::size_t n) const;
  // The next n children, numbered on from those spawn gave before:
  // children(children_given() + 1, n), so that no child is handed out
  // twice. A child (of spawn or children) refuses: its children would
  // repeat its siblings'. Spawn every task's stream from one parent; a copy
  // goes on from the count its original had reached, so two copies that
  // both spawn repeat each other.
  std::vector<Stream> spawn(std::size_t n);
  // How many children spawn has handed out.
  std::uint64_t children_given() const noexcept { return children_given_; }
  // j when this stream is child j of another, else 0.
  std::uint64_t child_number() const noexcept { return child_number_; }

  // The whole stream as bytes, for a program to keep and make again: the
  // method, the seed in use, key, counter, end value, the working state
  // where the stream stands, the count of children given and the child
  // mark, and a checksum. The working state is laid out as this machine
  // lays it out.
  std::vector<std::byte> save() const;
  // The stream save() gave the bytes, going on from where it stood.
  // Refuses (Error) bytes that save() did not make: cut
  // short, changed, or of another kind. The checksum finds accidents, not
  // forgeries: restore only bytes this library saved.
  static Stream restore(std::span<const std::byte> bytes, Settings settings = Settings::process());
  // Puts this stream where the stream save() gave the bytes stood, as
  // restore() makes it (with its count of children and its mark), in this
  // stream's own memory: native().state stays where it is, so that a
  // caller driving the native draws (numpy's Generator) follows. Refuses
  // what restore() refuses, and a save of another method; a refusal
  // leaves the stream as it was.
  void restore_in_place(std::span<const std::byte> bytes);
  // The whole working state, for consumed() to count from.
  std::vector<std::byte> working_state() const;
  // How many native words the stream has taken since its working state was
  // `earlier`: the smallest count from `fewest` to `most` that leads from
  // there to where the stream stands (about most - fewest single steps).
  std::uint64_t consumed(std::span<const std::byte> earlier, std::uint64_t fewest,
                         std::uint64_t most) const;

  // Every slot of the method's descriptor, called on this stream's state.
  Slots slots();

  // The state and draws for a caller that drives them itself, and the
  // library's stream record. Both first give back the words next64 drew
  // ahead: a caller that draws through them and through next64() or
  // operator() as well asks for them again after each next64 run.
  NativeDraws native() const {
    stand();
    return draws_;
  }
  hxnrStream* handle() const {
    if (!stream_) [[unlikely]]
      detail::moved_from();
    stand();
    return stream_;
  }
  // Any uniform slot as a plain function of native().state; throws for a
  // slot the method leaves empty.
  double (*native_uniform(Uniform slot) const)(void*);
  const Settings& settings() const noexcept { return settings_; }

 private:
  struct Ahead;
  // A stream block of the standalone services that holds a stream, taken over.
  struct Adopted;
  explicit Stream(const Adopted& adopted) noexcept;
  void bind() noexcept;
  bool drawn_ahead() const {
    return ahead64_ != end64_ || ahead32_ != end32_ || ahead_uniform_ != end_uniform_ ||
           ahead_slot_ != end_slot_;
  }
  void stand() const {
    if (drawn_ahead()) [[unlikely]]
      give_back();
  }
  // Drops what was drawn ahead, without giving it back.
  void forget_ahead() const {
    ahead64_ = end64_;
    ahead32_ = end32_;
    ahead_uniform_ = end_uniform_;
    ahead_slot_ = end_slot_;
  }
  friend detail::Run<std::uint64_t> detail::draw_ahead64(Stream& s);
  friend detail::Run<std::uint32_t> detail::draw_ahead32(Stream& s);
  friend detail::Run<double> detail::draw_ahead_uniform(Stream& s);
  friend detail::Run<double> detail::draw_ahead_slot(Stream& s, Uniform slot);
  template <class Value, class Draws>
  static detail::Run<Value> draw_run(hxnrStream* stream, Ahead*& block, int kind, const Draws& draws,
                                     bool bulk, Value* (*values_of)(Ahead&));
  template <class Value>
  static void begin_run(const Value** ahead, const Value** end, detail::Run<Value> run) {
    *ahead = run.begin;
    *end = run.end;
  }
  void give_back() const;

  hxnrStream* stream_ = nullptr;
  NativeDraws draws_{};
  Settings settings_;
  Ahead* ahead_block_ = nullptr;
  // The run drawn ahead: of one kind at a time, the pointers of the
  // others equal (for uniform(Uniform), of the slot slot_ahead_).
  mutable const std::uint64_t* ahead64_ = nullptr;
  mutable const std::uint64_t* end64_ = nullptr;
  mutable const std::uint32_t* ahead32_ = nullptr;
  mutable const std::uint32_t* end32_ = nullptr;
  mutable const double* ahead_uniform_ = nullptr;
  mutable const double* end_uniform_ = nullptr;
  mutable const double* ahead_slot_ = nullptr;
  mutable const double* end_slot_ = nullptr;
  int slot_ahead_ = -1;  // no slot
  std::uint64_t children_given_ = 0;
  std::uint64_t child_number_ = 0;
};

// The descriptor's slots by their names, on one stream's state. Seeding,
// keying and loading through them changes the state only: the stream's
// seed(), key() and end_value() stay as they were made. A slot the method
// leaves empty throws.
class LUMASHUF_API Slots {
 public:
  std::int64_t state_size() const;
  void print_state32(int count) const;
  void print_state64(int count) const;
  int load_state(std::span<const std::byte> bytes, int options) const;
  int seed32(std::uint32_t seed) const;
  int seed64(std::uint64_t seed) const;
  int seed_real(double seed) const;
  int key32(std::uint32_t key) const;
  int key64(std::uint64_t key) const;
  int key_real(double key) const;
  int substream32(std::uint32_t counter) const;
  int substream64(std::uint64_t counter) const;
  void set_position32(std::uint32_t position) const;
  void set_position64(std::uint64_t position) const;
  std::uint32_t next32() const;
  std::uint64_t next64() const;
  double uniform(Uniform slot) const;

 private:
  friend class Stream;
  explicit Slots(Stream& stream) : stream_(&stream) {}
  Stream* stream_;
};

// --- RANDPERM and RANDPERK over a program's values

// Fixed-width records laid end to end, `width` bytes each: texts of one
// length, rows of a table. A width of 0, no data for records, and more
// bytes in all than a program can address throw Error.
class LUMASHUF_API Records {
 public:
  Records(void* data, std::size_t count, std::size_t width);
  Records(std::span<std::byte> bytes, std::size_t width);  // a whole number of records
  void* data() const { return data_; }
  std::size_t count() const { return count_; }
  std::size_t width() const { return width_; }

 private:
  void* data_;
  std::size_t count_;
  std::size_t width_;
};

namespace detail {
LUMASHUF_API void permute_bytes(Stream& s, void* data, std::size_t count, std::size_t width,
                                std::size_t steps);
LUMASHUF_API void permute_strings(Stream& s, std::string* data, std::size_t count,
                                  std::size_t steps);
// k itself when RANDPERK takes it for `count` values (1 <= k <= count), else throws.
LUMASHUF_API std::size_t randperk_steps(std::size_t k, std::size_t count);

template <class R>
using element_t = std::remove_reference_t<std::ranges::range_reference_t<R>>;
}  // namespace detail

// Values the permutations move: numbers, std::string, and any other
// trivially copyable type (fixed-width records, std::array<char, N>, ...).
template <class T>
concept Permutable = !std::is_const_v<T> &&
                     (std::is_same_v<T, std::string> || std::is_trivially_copyable_v<T>);

// CALL RANDPERM over the values: a forward Fisher-Yates shuffle drawing
// one of the stream's uniforms per value, the very loop the routine runs.
// At most 2^31 - 1 values.
template <std::ranges::contiguous_range R>
  requires std::ranges::sized_range<R> && Permutable<detail::element_t<R>>
void randperm(R&& values, Stream& s) {
  const std::size_t n = std::ranges::size(values);
  if constexpr (std::is_same_v<detail::element_t<R>, std::string>) {
    detail::permute_strings(s, std::ranges::data(values), n, n);
  } else {
    detail::permute_bytes(s, std::ranges::data(values), n, sizeof(detail::element_t<R>), n);
  }
}

// CALL RANDPERK: a random selection of k of the values, in random order,
// in the first k places (1 <= k <= the number of values).
template <std::ranges::contiguous_range R>
  requires std::ranges::sized_range<R> && Permutable<detail::element_t<R>>
void randperk(std::size_t k, R&& values, Stream& s) {
  const std::size_t n = std::ranges::size(values);
  const std::size_t steps = detail::randperk_steps(k, n);
  if constexpr (std::is_same_v<detail::element_t<R>, std::string>) {
    detail::permute_strings(s, std::ranges::data(values), n, steps);
  } else {
    detail::permute_bytes(s, std::ranges::data(values), n, sizeof(detail::element_t<R>), steps);
  }
}

inline void randperm(Records records, Stream& s) {
  detail::permute_bytes(s, records.data(), records.count(), records.width(), records.count());
}
inline void randperk(std::size_t k, Records records, Stream& s) {
  detail::permute_bytes(s, records.data(), records.count(), records.width(),
                        detail::randperk_steps(k, records.count()));
}

}  // namespace lumashuf

#endif  // C++20
