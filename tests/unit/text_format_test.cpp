// The reference host's printf-style formatter at the edges of what a format
// may spell: flags, '*' widths and precisions taken from the arguments,
// narrowing modifiers, unknown and unfinished conversions, and a format
// expanded without arguments.
#include "host/text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>

namespace {

using luma::host::FormatArguments;
using luma::host::format_text;
using luma::host::to_utf8;

std::string formatted(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatArguments from(&args);
  const std::string out = to_utf8(format_text(format, from));
  va_end(args);
  return out;
}

TEST(TextFormat, ConversionsWithTwoIntArguments) {
  // Each format takes two ints: a '*' field and a value, or two values.
  const struct {
    const char16_t* format;
    int a, b;
    const char* expected;
  } cases[] = {
      {u"[%*d]", 5, 42, "[   42]"},
      {u"[%*d]", -5, 42, "[42   ]"},
      {u"[%-*d]", 4, 7, "[7   ]"},
      {u"[%.*d]", 4, 7, "[0007]"},
      {u"[%.*d]", -1, 7, "[7]"},
      {u"[%+d|% d]", 3, 3, "[+3| 3]"},
      {u"[%#x|%#o]", 255, 8, "[0xff|010]"},
      {u"[%05d|%-3d]", -42, 1, "[-0042|1  ]"},
      {u"[%hd|%hu]", 70000, -1, "[4464|65535]"},
      {u"[%hhd|%hhx]", 300, -1, "[44|ff]"},
      {u"[%u|%X]", -1, 0xABC, "[4294967295|ABC]"},
      {u"[%c%c]", 'h', 0x110000, "[h\uFFFD]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.format, c.a, c.b), c.expected) << to_utf8(c.format);
  }
}

TEST(TextFormat, TextsReals64BitIntegersAndTheWidthLimit) {
  EXPECT_EQ(formatted(u"[%-6hs|%.3hs|%5s]", "ab", "abcdef", u"wide"), "[ab    |abc| wide]");
  EXPECT_EQ(formatted(u"[%s|%hS]", nullptr, nullptr), "[(null)|(null)]");
  EXPECT_EQ(formatted(u"[%lld|%llu|%jx|%zd]", LLONG_MIN, ~0ULL, 0xFFLL, 3LL),
            "[-9223372036854775808|18446744073709551615|ff|3]");
  EXPECT_EQ(formatted(u"[%.3f|%10.2e|%G|%a]", 3.14159, 1234.5, 1e-10, 1.0),
            "[3.142|  1.23e+03|1E-10|0x1p+0]");
  EXPECT_EQ(formatted(u"%99999d", 1).size(), 4096u);
  EXPECT_EQ(formatted(u"%*d", INT_MIN, 1).size(), 4096u);
}

TEST(TextFormat, UnknownUnfinishedAndArgumentlessConversions) {
  int ignored = 0;
  EXPECT_EQ(formatted(u"a%yb%nc%%", &ignored), "a%yb%nc%");
  EXPECT_EQ(ignored, 0) << "%n wrote through its argument";
  EXPECT_EQ(formatted(u"value %-08.3l"), "value %-08.3l");
  EXPECT_EQ(formatted(u"100%"), "100%");
  FormatArguments none;
  EXPECT_EQ(to_utf8(format_text(u"%s has %d of %*d, 100%%", none)), "? has ? of ?, 100%");
}

}  // namespace
