// Letter case as the library compares texts with its own: method names,
// which selection compares by simple case folding (hxnr/registry.cpp), and
// setting keywords, which are upper-cased before they are compared
// (hxnr/diag.cpp; there the host's wide upper case comes first where it
// offers one). Both sides of a comparison are ASCII on the library's side,
// so a character matters only when its other case is ASCII: the table
// holds the Unicode simple case mappings of ASCII and Latin-1 and of the
// letters outside them whose lower or upper case is in Latin-1, and every
// other character keeps its case, which can change no match.
#pragma once

namespace hxnr {

struct CaseException {
  char16_t letter;
  char16_t lower;
  char16_t upper;
};

// Latin-1 letters outside the two runs of pairs, and the letters beyond
// Latin-1 whose other case is ASCII (or Latin-1).
inline constexpr CaseException kCaseExceptions[] = {
    {0x00B5, 0x00B5, 0x039C},  // micro sign: upper case is Greek capital mu
    {0x00FF, 0x00FF, 0x0178},  // y with diaeresis: its capital is beyond Latin-1
    {0x0130, u'i', 0x0130},    // capital I with dot above
    {0x0131, 0x0131, u'I'},    // dotless i
    {0x0178, 0x00FF, 0x0178},  // capital Y with diaeresis
    {0x017F, 0x017F, u'S'},    // long s
    {0x1E9E, 0x00DF, 0x1E9E},  // capital sharp s
    {0x212A, u'k', 0x212A},    // Kelvin sign
    {0x212B, 0x00E5, 0x212B},  // Angstrom sign
};

// Capital letters A-Z and U+00C0-U+00DE (but the multiplication sign) pair
// with the letters 0x20 above them.
inline constexpr bool capital_of_pair(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
inline constexpr bool small_of_pair(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

// The simple lowercase mapping (selection's case folding).
inline constexpr char16_t lower_case(char16_t c) {
  if (capital_of_pair(c)) return static_cast<char16_t>(c + 0x20);
  if (c < 0xB5) return c;
  for (const CaseException& e : kCaseExceptions)
    if (e.letter == c) return e.lower;
  return c;
}

// The simple uppercase mapping.
inline constexpr char16_t upper_case(char16_t c) {
  if (small_of_pair(c)) return static_cast<char16_t>(c - 0x20);
  if (c < 0xB5) return c;
  for (const CaseException& e : kCaseExceptions)
    if (e.letter == c) return e.upper;
  return c;
}

}  // namespace hxnr
