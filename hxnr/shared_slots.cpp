// The generic state loader, the state dumps and the do-nothing slots that
// many methods share.
#include "hxnr/shared_slots.h"

#include <bit>
#include <cstring>

#include "hxnr/descriptor.h"
#include "hxnr/seed.h"
#include "interface/host.h"

namespace hxnr {
namespace {

// Loadable states are read as little-endian 64-bit words straight from memory.
static_assert(std::endian::native == std::endian::little);

constexpr size_t kWordBytes = 8;
constexpr int32_t kWordsPerLine = 4;
constexpr int32_t kDumpSeverity = 0;

// Lines of one to four entries; index 0 is unused.
constexpr const char16_t* kLines64[kWordsPerLine + 1] = {
    nullptr,
    u"   %3i: %16llx",
    u"   %3i: %16llx  %3i: %16llx",
    u"   %3i: %16llx  %3i: %16llx  %3i: %16llx",
    u"   %3i: %16llx  %3i: %16llx  %3i: %16llx  %3i: %16llx",
};
constexpr const char16_t* kLines32[kWordsPerLine + 1] = {
    nullptr,
    u"   %3i: %8x",
    u"   %3i: %8x  %3i: %8x",
    u"   %3i: %8x  %3i: %8x  %3i: %8x",
    u"   %3i: %8x  %3i: %8x  %3i: %8x  %3i: %8x",
};
constexpr char16_t kOmitted[] = u"        Further elements omitted.";

int32_t printed_words(int32_t words, int32_t count) {
  int32_t n = count < words ? count : words;
  return n < 0 ? 0 : n;
}

// One line of up to four entries. The format uses only its own entries, so
// the unused trailing arguments (zeros) are never read.
template <class Word, class Printed>
void print_line(const char16_t* const* lines, const unsigned char* bytes, int32_t first,
                int32_t entries) {
  Printed w[kWordsPerLine] = {};
  for (int32_t j = 0; j < entries; ++j) {
    Word word;
    std::memcpy(&word, bytes + (first + j) * sizeof(Word), sizeof word);
    w[j] = word;
  }
  lumashuf::host_message_print(kDumpSeverity, lines[entries], first, w[0], first + 1, w[1],
                               first + 2, w[2], first + 3, w[3]);
}

template <class Word, class Printed>
void print_words(const char16_t* const* lines, const void* state, int32_t words, int32_t count) {
  const auto* bytes = static_cast<const unsigned char*>(state);
  int32_t n = printed_words(words, count);
  for (int32_t first = 0; first < n; first += kWordsPerLine) {
    int32_t entries = n - first < kWordsPerLine ? n - first : kWordsPerLine;
    print_line<Word, Printed>(lines, bytes, first, entries);
  }
  if (count < words) lumashuf::host_message_print(kDumpSeverity, kOmitted);
}

}  // namespace

int32_t load_state_bytes(void* state, size_t loadable, const void* bytes, int32_t length,
                         int32_t options) {
  if (length <= 0 || bytes == nullptr) return kLoadNothing;
  auto* out = static_cast<unsigned char*>(state);
  const size_t given = static_cast<size_t>(length);
  // A caller may hand back bytes taken from the state itself (a dump loaded
  // in place), so the given bytes are read once, by memmove, to the start;
  // everything after that reads only the state's own first bytes, which no
  // later step overwrites.
  if (given >= loadable) {
    std::memmove(out, bytes, loadable);
    return kLoadWhole;
  }
  std::memmove(out, bytes, given);
  if (options & kLoadReplicate) {
    for (size_t at = given; at < loadable; at += given)
      std::memcpy(out + at, out, given < loadable - at ? given : loadable - at);
    return kLoadReplicated;
  }
  if (options & kLoadCopyOnly) return kLoadCopied;

  // A short first word is completed with zeros (a 4-byte state has only
  // its own bytes), then every later word is the finalizer of the word w
  // places before it, w being the number of whole words given (at least 1).
  const size_t first_word = loadable < kWordBytes ? loadable : kWordBytes;
  if (given < first_word) std::memset(out + given, 0, first_word - given);
  const size_t words = loadable / kWordBytes;
  const size_t w = given / kWordBytes > 1 ? given / kWordBytes : 1;
  for (size_t k = w; k < words; ++k) {
    uint64_t source;
    std::memcpy(&source, out + (k - w) * kWordBytes, kWordBytes);
    uint64_t mixed = fmix64(source);
    std::memcpy(out + k * kWordBytes, &mixed, kWordBytes);
  }
  return kLoadFilled;
}

int32_t load_state_refused(void*, const void*, int32_t length, int32_t) {
  return length > 0 ? kLoadRefused : kLoadNothing;
}

int32_t load_state_ignored(void*, const void*, int32_t, int32_t) { return kLoadNothing; }

void print_words32(const void* state, int32_t words, int32_t count) {
  print_words<uint32_t, unsigned int>(kLines32, state, words, count);
}

void print_words64(const void* state, int32_t words, int32_t count) {
  print_words<uint64_t, unsigned long long>(kLines64, state, words, count);
}

int32_t ignore_value32(void*, uint32_t) { return 0; }
int32_t ignore_value64(void*, uint64_t) { return 0; }
int32_t ignore_value_real(void*, double) { return 0; }
int32_t refuse_real_key(void*, double) { return 0; }

}  // namespace hxnr
