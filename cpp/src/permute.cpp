// RANDPERM and RANDPERK over a program's values: the routines' own shuffle
// loop (routines/shuffle.h), instantiated with exchanges of fixed-width
// values and of std::string, none of which can fail, so the uniforms are
// drawn a chunk at a time exactly as the routines draw them.
#include <climits>
#include <cstdint>
#include <cstring>

#include "cpp/src/library.h"
#include "interface/status.h"
#include "routines/shuffle.h"
#include "routines/swap_bytes.h"

namespace lumashuf {
namespace {

// Values of a width the processor moves at once.
template <int kWidth>
struct WordsOf {
  static constexpr int kLevels = 0;
  char* base;
  void operator()(int64_t i, int64_t j) const { swap_piece<kWidth>(base + i * kWidth, base + j * kWidth); }
  void fetch(int64_t place) const { __builtin_prefetch(base + place * kWidth, 1); }
  // Exchanges place c.first + j with c.place[j], in rising j. With first 8 and count 4, places 8,
  // 9, 10 and 11 are exchanged in turn. The order matters: a later exchange may pick up a value
  // that an earlier one has just moved.
  void move(const ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) (*this)(c.first + j, c.place[j]);
  }
};

// Records of any other width.
struct RecordsOf {
  static constexpr int kLevels = 0;
  char* base;
  int64_t width;
  void operator()(int64_t i, int64_t j) const {
    // A place drawn for itself needs no move. Skipping it also means swap_bytes is only given two
    // different records, whose bytes do not overlap.
    if (i != j) swap_bytes(base + i * width, base + j * width, width);
  }
  void fetch(int64_t place) const {
    // The first and last bytes are both fetched, for writing, because a record may straddle cache
    // lines: with 64-byte lines, 24 bytes starting at offset 48 of a line end in the next one.
    __builtin_prefetch(base + place * width, 1);
    __builtin_prefetch(base + place * width + width - 1, 1);
  }
  void move(const ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) (*this)(c.first + j, c.place[j]);
  }
};

// Swaps the string objects themselves, so the characters are not copied into new storage and no
// exchange can throw for lack of memory.
struct Strings {
  static constexpr int kLevels = 0;
  std::string* base;
  void operator()(int64_t i, int64_t j) const { base[i].swap(base[j]); }
  void fetch(int64_t place) const { __builtin_prefetch(base + place, 1); }
  void move(const ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) (*this)(c.first + j, c.place[j]);
  }
};

// The routines number the places with 32-bit integers.
int64_t places(std::size_t count, const char* routine) {
  if (count > static_cast<std::size_t>(INT32_MAX))
    detail::throw_refusal(std::string(routine) + ": " + std::to_string(count) +
                          " values are more than the " + std::to_string(INT32_MAX) +
                          " it permutes");
  return static_cast<int64_t>(count);
}

// Only picks the name used in error texts; a full run of steps is reported as randperm.
const char* routine_of(std::size_t count, std::size_t steps) {
  return steps == count ? "lumashuf::randperm" : "lumashuf::randperk";
}

// The exchange is a template parameter, so the width is settled once, before the loop. A failed
// draw leaves here as an Error whose context is `routine`.
template <class Exchange>
void shuffle_checked(hxnrStream& stream, int64_t m, int64_t k, const Exchange& exchange,
                     const char* routine) {
  detail::draw_checked(&stream, routine, [&] { shuffle(stream, m, k, exchange); });
}

}  // namespace

namespace detail {

void permute_bytes(Stream& s, void* data, std::size_t count, std::size_t width, std::size_t steps) {
  const int64_t m = places(count, routine_of(count, steps));
  if (m == 0) return;
  if (!data || width == 0) throw_refusal(std::string(routine_of(count, steps)) + ": no values to permute");
  hxnrStream& stream = *s.handle();
  char* base = static_cast<char*>(data);
  const int64_t k = static_cast<int64_t>(steps);
  const char* routine = routine_of(count, steps);
  switch (width) {
    case 1: return shuffle_checked(stream, m, k, WordsOf<1>{base}, routine);
    case 2: return shuffle_checked(stream, m, k, WordsOf<2>{base}, routine);
    case 4: return shuffle_checked(stream, m, k, WordsOf<4>{base}, routine);
    case 8: return shuffle_checked(stream, m, k, WordsOf<8>{base}, routine);
    case 16: return shuffle_checked(stream, m, k, WordsOf<16>{base}, routine);
    default:
      return shuffle_checked(stream, m, k, RecordsOf{base, static_cast<int64_t>(width)}, routine);
  }
}

void permute_strings(Stream& s, std::string* data, std::size_t count, std::size_t steps) {
  const int64_t m = places(count, routine_of(count, steps));
  if (m == 0) return;
  shuffle_checked(*s.handle(), m, static_cast<int64_t>(steps), Strings{data},
                  routine_of(count, steps));
}

// The routines' status for a count they refuse, with the rule itself: k
// may be every value, as RANDPERK's k may be one less than its arguments.
std::size_t randperk_steps(std::size_t k, std::size_t count) {
  if (k < 1 || k > count)
    throw Error(hxnr::kRoutineCannotExchange,
                "lumashuf::randperk(" + std::to_string(k) + ", " + std::to_string(count) +
                    " values): k is a count from 1 to the number of values, " +
                    std::to_string(count));
  return k;
}

}  // namespace detail

// The records' bytes are reached as offsets from `data`: all of them must
// lie within what a program can address.
Records::Records(void* data, std::size_t count, std::size_t width)
    : data_(data), count_(count), width_(width) {
  if (width == 0) detail::throw_refusal("lumashuf::Records: a width of 0 bytes");
  if (!data && count > 0) detail::throw_refusal("lumashuf::Records: no data");
  if (count > static_cast<std::size_t>(PTRDIFF_MAX) / width)
    detail::throw_refusal("lumashuf::Records: " + std::to_string(count) + " records of " +
                          std::to_string(width) + " bytes are more bytes than a program addresses");
}

Records::Records(std::span<std::byte> bytes, std::size_t width)
    : Records(bytes.data(), width ? bytes.size() / width : 0, width) {
  if (bytes.size() % width != 0)
    detail::throw_refusal("lumashuf::Records: " + std::to_string(bytes.size()) +
                          " bytes are no whole number of records of " + std::to_string(width) +
                          " bytes");
}

}  // namespace lumashuf
