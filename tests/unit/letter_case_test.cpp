// The library's letter case against the C library's Unicode tables (the
// simple case mappings of the C.UTF-8 locale): exactly theirs for ASCII,
// Latin-1 and every character whose other case is in Latin-1, and no
// change to any other character, whose other case is beyond Latin-1 and so
// can decide no comparison with the library's ASCII names and keywords.
#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include "hxnr/letter_case.h"

namespace {

TEST(LetterCase, IsTheSimpleMappingWhereverItCanReachLatin1) {
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!unicode) GTEST_SKIP() << "no C.UTF-8 locale";
  int mapped = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const auto c = static_cast<char16_t>(u);
    const auto lower = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(u), unicode));
    const auto upper = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(u), unicode));
    const bool reaches_latin1 = u <= 0xFF || lower <= 0xFF || upper <= 0xFF;
    EXPECT_EQ(hxnr::lower_case(c), reaches_latin1 ? lower : u) << std::hex << u;
    EXPECT_EQ(hxnr::upper_case(c), reaches_latin1 ? upper : u) << std::hex << u;
    if (reaches_latin1 && (lower != u || upper != u)) ++mapped;
  }
  EXPECT_GT(mapped, 2 * 26 + 60) << "the locale's tables look empty";
  freelocale(unicode);
}

}  // namespace
