// The routine context's seed from the host's option text. Each input is an
// option text; the seed the module takes from it must be the one a model of
// the rules reads, the host's seed notice must be written exactly when that
// seed is not 0, and the stream must draw as one seeded with it directly.
//
// The rules, as the model reads them: words are separated by the host's
// separator characters; a word matches when it starts with "rngseed" in
// any case (or an abbreviation of it ended by '*') not followed by a name
// character or '_'; a match sets the seed to 1, and every '=' inside a
// matching word is followed by a number in the host's reading, which then
// becomes the seed; a later word wins. Of a text longer than the module's
// 1024 characters the host hands over the whole words that fit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_host.h"

namespace {

using luma::fuzz::FuzzHost;

constexpr size_t kOptionCapacity = 1024;
constexpr char kKey[] = "RNGSEED";
constexpr size_t kKeyLength = sizeof kKey - 1;

bool separator(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool name_character(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The reference host's reading of a number: an optional sign and at least
// one digit, within 32 bits; nothing read otherwise.
bool host_number(const std::string& text, size_t at, int32_t* value, size_t* consumed) {
  size_t i = at;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  long long magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (magnitude <= 1LL << 32) magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return false;
  const long long v = negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  *consumed = i - at;
  return true;
}

// The seed one word gives, or the seed so far when the word does not match.
int32_t word_seed(const std::string& word, int32_t seed) {
  size_t k = 0;
  while (k < kKeyLength && k < word.size() && upper(static_cast<unsigned char>(word[k])) == kKey[k]) ++k;
  size_t rest = k;  // where the key ends in the word
  if (k < kKeyLength) {
    if (k == word.size() || word[k] != '*') return seed;
    rest = k + 1;  // an abbreviation
  }
  if (rest < word.size()) {
    const unsigned char next = static_cast<unsigned char>(word[rest]);
    if (name_character(next) || next == '_') return seed;
  }
  seed = 1;
  for (size_t eq = word.find('=', rest); eq != std::string::npos; eq = word.find('=', eq + 1)) {
    int32_t value = 0;
    size_t consumed = 0;
    if (host_number(word, eq + 1, &value, &consumed)) {
      seed = value;
      eq += consumed;
    }
  }
  return seed;
}

// What the host hands the module: the text, or of a longer one the words
// that fit whole.
std::string handed_over(const std::string& text) {
  if (text.size() <= kOptionCapacity) return text;
  size_t n = kOptionCapacity;
  if (!separator(static_cast<unsigned char>(text[n]))) {
    while (n > 0 && !separator(static_cast<unsigned char>(text[n - 1]))) --n;
  }
  return text.substr(0, n);
}

int32_t model_seed(const std::string& whole) {
  const std::string text = handed_over(whole);
  if (text.empty()) return 0;
  int32_t seed = 0;
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !separator(static_cast<unsigned char>(text[i]))) {
      word.push_back(text[i]);
    } else if (!word.empty()) {
      seed = word_seed(word, seed);
      word.clear();
    }
  }
  return seed;
}

FuzzHost& fuzz_host() {
  static FuzzHost fuzz("", 256);
  return fuzz;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost& fuzz = fuzz_host();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t expected = model_seed(text);

  fuzz.begin_input();
  fuzz.host().set_option_text(text);
  hxnrStream* s = fuzz.stream();
  REQUIRE(s != nullptr, "no stream for option text of %zu bytes", size);
  const int notices = fuzz.host().notices();
  REQUIRE(notices == (expected != 0 ? 1 : 0), "seed %d, %d seed notices", expected, notices);
  if (expected == 0) return 0;  // an automatic seed: nothing to compare it with

  const uint64_t seed = s->seed;
  double drawn[4];
  for (double& u : drawn) u = s->uniform(s->state);

  // The same seed written plainly, in a task of its own.
  fuzz.begin_input();
  fuzz.host().set_option_text("rngseed=" + std::to_string(expected));
  hxnrStream* plain = fuzz.stream();
  REQUIRE(plain != nullptr, "no stream for the plain seed %d", expected);
  REQUIRE(seed == plain->seed, "seed %llu read, the model's %d gives %llu",
          static_cast<unsigned long long>(seed), expected,
          static_cast<unsigned long long>(plain->seed));
  for (int i = 0; i < 4; ++i) {
    const double u = plain->uniform(plain->state);
    REQUIRE(u == drawn[i], "draw %d differs from the plain seed %d's", i, expected);
  }
  return 0;
}
