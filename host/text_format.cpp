// Transcoding and the printf-style formatter of the reference host.
#include "host/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/host_statuses.h"

namespace luma::host {
namespace {

// Expands printf-style UTF-16 formats into text and converts between UTF-8 and UTF-16. format_with
// hands a copy of the caller's list to format_text, which copies plain units and, at a '%', has
// parse_conversion fill a Conversion and render_conversion choose how to write it. Parsing and
// rendering draw on the same FormatArguments, so arguments must be taken strictly in format order:
// a '*' width, a '*' precision, then the value. Numbers go through snprintf, while text and
// characters are built and padded here.
constexpr char32_t kReplacement = 0xFFFD;
// A format may ask for any width; beyond this it is a mistake, not a layout.
constexpr int kWidthLimit = 4096;
// The precision that spells a double exactly, and the whole numbers it
// writes in plain digits instead.
constexpr int kExactDigits = 17;
constexpr double kTwoTo64 = 0x1p64;

// Expects a code point already checked by the caller. U+20AC takes the three-byte branch and gives
// E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left after the subtraction are split ten and ten: U+1F600 becomes 0xF600, then
    // D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at text[i], advancing i past it.
char32_t decode_utf8(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra;
  char32_t c;
  // The smallest value that needs this many bytes. Anything below it is an overlong spelling, such
  // as C0 80 for U+0000, and is turned into the replacement.
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      // The byte that broke the sequence is not consumed, so it is decoded afresh: E2 82 41 gives
      // one replacement and then 'A'.
      i = k;
      return kReplacement;
    }
    c = (c << 6) | (byte(k) & 0x3F);
  }
  i = k;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return kReplacement;
  return c;
}

// Width counts UTF-16 units, so a surrogate pair fills two. With no width (-1) the fill is
// negative and the body goes out alone; a body wider than the width is never cut.
void pad(std::u16string& out, std::u16string_view body, int width, bool left) {
  int fill = width - static_cast<int>(body.size());
  if (fill > 0 && !left) out.append(static_cast<size_t>(fill), u' ');
  out.append(body);
  if (fill > 0 && left) out.append(static_cast<size_t>(fill), u' ');
}

std::u16string narrow_to_wide(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into 0xFFxx.
  for (char ch : s) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
  return out;
}

// One conversion as the format spells it, '%' to letter.
struct Conversion {
  std::string flags;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  bool wide = false;   // any 'l'-like modifier: a 64-bit integer
  int shorts = 0;      // count of 'h'
  char16_t letter = 0;
  bool left() const { return flags.find('-') != std::string::npos; }
};

bool is_flag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_length_modifier(char16_t c) {
  return c == u'l' || c == u'h' || c == u'j' || c == u'z' || c == u't' || c == u'L' || c == u'q';
}

// Reads the conversion that follows the '%' before format[i], advancing i
// past its letter; a '*' width or precision takes its int from args here, in
// the order the format gives them. False when the format ends inside it.
bool parse_conversion(std::u16string_view format, size_t& i, FormatArguments& args,
                      Conversion& c) {
  const size_t n = format.size();
  while (i < n && is_flag(format[i])) c.flags += static_cast<char>(format[i++]);
  if (i < n && format[i] == u'*') {
    ++i;
    c.width = args.next_int();
    if (c.width < 0) {
      c.flags += '-';
      // A negative '*' width means left alignment with its magnitude. INT32_MIN has no positive
      // counterpart in an int, so it takes the limit instead.
      c.width = c.width == INT32_MIN ? kWidthLimit : -c.width;
    }
  } else {
    while (i < n && is_digit(format[i])) {
      // Clamping after each digit keeps the product small, at most 4096 * 10 + 9, so a long run of
      // digits cannot overflow.
      c.width = std::min((c.width < 0 ? 0 : c.width) * 10 + (format[i++] - u'0'), kWidthLimit);
    }
  }
  c.width = std::min(c.width, kWidthLimit);
  if (i < n && format[i] == u'.') {
    ++i;
    // A point with no digits after it means precision 0, so "%.s" writes no text.
    c.precision = 0;
    if (i < n && format[i] == u'*') {
      ++i;
      c.precision = args.next_int();
      // A negative '*' precision counts as none given, as in printf.
      if (c.precision < 0) c.precision = -1;
    } else {
      while (i < n && is_digit(format[i])) {
        c.precision = std::min(c.precision * 10 + (format[i++] - u'0'), kWidthLimit);
      }
    }
  }
  while (i < n && is_length_modifier(format[i])) {
    if (format[i] == u'h') {
      ++c.shorts;
    } else {
      c.wide = true;
    }
    ++i;
  }
  // A '*' argument read before this point stays consumed; format_text stops at a false return, so
  // nothing later reads the list out of step.
  if (i >= n) return false;
  c.letter = format[i++];
  return true;
}

// The length of a NUL-terminated text, read no further than the precision.
template <class Char>
size_t text_length(const Char* s, int precision) {
  // The precision is tested before s[len] is read, so a text without a terminator is fine when the
  // precision stays within it.
  size_t len = 0;
  while ((precision < 0 || len < static_cast<size_t>(precision)) && s[len]) ++len;
  return len;
}

// %s and %S: UTF-16 text, or 8-bit text with 'h', up to the precision.
void render_text(const Conversion& c, FormatArguments& args, std::u16string& out) {
  const void* p = args.next_pointer();
  std::u16string body;
  if (!p) {
    body = u"(null)";
  } else if (c.shorts > 0) {
    const char* s = static_cast<const char*>(p);
    // The precision here counts bytes of the 8-bit text, before transcoding, while the width
    // counts UTF-16 units afterwards.
    body = to_utf16(std::string_view(s, text_length(s, c.precision)));
  } else {
    const char16_t* s = static_cast<const char16_t*>(p);
    body.assign(s, text_length(s, c.precision));
  }
  pad(out, body, c.width, c.left());
}

void render_character(const Conversion& c, FormatArguments& args, std::u16string& out) {
  const int code = args.next_int();
  std::u16string body;
  // A negative code becomes a huge char32_t and so falls to the replacement together with values
  // above 0x10FFFF.
  append_utf16(body, static_cast<char32_t>(code) <= 0x10FFFF ? static_cast<char32_t>(code)
                                                            : kReplacement);
  pad(out, body, c.width, c.left());
}

bool is_integer(char16_t letter) {
  return letter == u'd' || letter == u'i' || letter == u'u' || letter == u'x' || letter == u'X' ||
         letter == u'o';
}
bool is_number(char16_t letter) {
  return is_integer(letter) || letter == u'e' || letter == u'E' || letter == u'f' ||
         letter == u'F' || letter == u'g' || letter == u'G' || letter == u'a' || letter == u'A' ||
         letter == u'p';
}

// An int argument as the 'h' modifiers narrow it, signed or not by the letter.
long long narrowed_int(const Conversion& c, int small) {
  // Variadic calls promote short and char to int, so the argument is read as an int and cut down
  // here: %hu of 70000 gives 4464, and %hhd of 200 gives -56.
  const bool is_unsigned = c.letter != u'd' && c.letter != u'i';
  if (c.shorts == 1) {
    return is_unsigned ? static_cast<long long>(static_cast<unsigned short>(small))
                       : static_cast<short>(small);
  }
  if (c.shorts >= 2) {
    return is_unsigned ? static_cast<long long>(static_cast<unsigned char>(small))
                       : static_cast<signed char>(small);
  }
  // Widening through unsigned matters because the value is printed with "ll": %u of -1 gives
  // 4294967295, where plain sign extension would give 18446744073709551615.
  return is_unsigned ? static_cast<long long>(static_cast<unsigned>(small)) : small;
}

// Integers, reals and pointers, through the C library's own formatting.
void render_number(const Conversion& c, FormatArguments& args, std::u16string& out) {
  // The directive is rebuilt from the parsed parts, so '*' is already a number and the format's
  // own length modifiers are left out.
  std::string directive = "%" + c.flags;
  if (c.width >= 0) directive += std::to_string(c.width);
  if (c.precision >= 0) {
    directive += '.';
    directive += std::to_string(c.precision);
  }
  char buffer[kWidthLimit + 64];
  int written;
  if (c.letter == u'p') {
    directive += 'p';
    written = std::snprintf(buffer, sizeof buffer, directive.c_str(), args.next_pointer());
  } else if (is_integer(c.letter)) {
    directive += "ll";
    directive += static_cast<char>(c.letter);
    // The argument must be read at the size the format states, since a wrong size would put later
    // reads out of step. Both cases then print as long long.
    const long long v = c.wide ? args.next_long_long() : narrowed_int(c, args.next_int());
    written = std::snprintf(buffer, sizeof buffer, directive.c_str(), v);
  } else {
    const double v = args.next_double();
    // %.17g, a real given exactly, writes a whole number below 2^64 in
    // plain digits (18446744073709551616, not 1.8446744073709552e+19).
    if ((c.letter == u'g' || c.letter == u'G') && c.precision == kExactDigits &&
        std::fabs(v) <= kTwoTo64 && std::floor(v) == v) {
      // Plain %.17g turns to exponent form from 1e17 up, while ".0f" writes all 18 digits. An
      // infinity or a NaN fails the magnitude test and takes the other branch.
      directive = "%" + c.flags + (c.width >= 0 ? std::to_string(c.width) : "") + ".0f";
    } else {
      directive += static_cast<char>(c.letter);
    }
    written = std::snprintf(buffer, sizeof buffer, directive.c_str(), v);
  }
  if (written > 0) {
    // snprintf returns the length it wanted, not what it stored: %.4096f of 1e300 wants 4398
    // characters, but the buffer of 4160 holds 4159 and the terminator. A negative result, an
    // error, writes nothing.
    out += narrow_to_wide(std::string(buffer, std::min<size_t>(written, sizeof buffer - 1)));
  }
}

// Renders one parsed conversion, `spelled` as the format wrote it.
void render_conversion(const Conversion& c, std::u16string_view spelled, FormatArguments& args,
                       std::u16string& out) {
  if (c.letter == u'%') {
    out += u'%';
  } else if (c.letter == u's' || c.letter == u'S') {
    render_text(c, args, out);
  } else if (c.letter == u'c') {
    render_character(c, args, out);
  } else if (is_number(c.letter)) {
    render_number(c, args, out);
  } else {
    out.append(spelled);  // %n and anything unknown: shown, never acted on
  }
}

}  // namespace

std::string to_utf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // Only a high half directly followed by a low half makes a pair: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600. The extra step of i skips the low half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string to_utf16(std::string_view narrow) {
  std::u16string out;
  // One unit per byte is always enough: four bytes make at most two units, and each replacement
  // uses up at least one byte.
  out.reserve(narrow.size());
  size_t i = 0;
  while (i < narrow.size()) append_utf16(out, decode_utf8(narrow, i));
  return out;
}

std::u16string format_text(std::u16string_view format, FormatArguments& args) {
  std::u16string out;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != u'%') {
      out += format[i++];
      continue;
    }
    const size_t start = i++;
    Conversion conversion;
    if (!parse_conversion(format, i, args, conversion)) {
      out.append(format.substr(start));  // it ends inside a conversion: shown as it stands
      break;
    }
    // "%%" needs no argument, so it still prints as '%' when there is no list.
    if (args.empty() && conversion.letter != u'%') {
      out += u'?';
      continue;
    }
    render_conversion(conversion, format.substr(start, i - start), args, out);
  }
  return out;
}

std::u16string format_with(const char16_t* format, va_list args) {
  va_list copy;
  // The copy is also what makes &copy valid: where va_list is an array type, the parameter has
  // decayed to a pointer and its address would have the wrong type.
  va_copy(copy, args);
  FormatArguments source(&copy);
  std::u16string text;
  try {
    text = format_text(format ? std::u16string_view(format) : std::u16string_view(), source);
  } catch (...) {
    // Building the text can throw when memory runs out, and the copied list must be ended on that
    // path too.
    va_end(copy);
    throw;
  }
  va_end(copy);
  return text;
}

uint32_t to_wide_text_service(const char* text, int64_t length, char16_t* buffer,
                              int64_t capacity_bytes, int64_t* out_bytes) {
  // Set before the checks, so a refused request also reports 0 bytes.
  if (out_bytes) *out_bytes = 0;
  if (length < 0 || capacity_bytes < 0 || !out_bytes || (!text && length > 0) ||
      (!buffer && capacity_bytes > 0)) {
    return kHostStatusInvalid;
  }
  std::u16string wide = to_utf16(std::string_view(text ? text : "", static_cast<size_t>(length)));
  // Capacity is in bytes and an odd one is rounded down: 5 bytes hold 2 units. No terminator is
  // written.
  size_t n = std::min<size_t>(wide.size(), static_cast<size_t>(capacity_bytes / 2));
  // When the cut falls inside a pair, the high half is dropped too. 'a' and U+1F600 make three
  // units; 4 bytes would hold 'a' and D83D, so only 'a' is written and the result is
  // kHostStatusTruncated.
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
  if (n > 0) std::memcpy(buffer, wide.data(), n * 2);
  *out_bytes = static_cast<int64_t>(n * 2);
  return n < wide.size() ? kHostStatusTruncated : 0;
}

bool copy_wide(const std::u16string& text, char16_t* buffer, int64_t capacity, int64_t* length) {
  const int64_t n = std::min<int64_t>(capacity, static_cast<int64_t>(text.size()));
  if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n) * 2);
  // A text that fills the buffer exactly gets no terminator and still returns true, so callers
  // must go by *length. Three units into a capacity of 3 end bare; into 4, buffer[3] is 0.
  if (n < capacity) buffer[n] = 0;
  *length = n;
  return n == static_cast<int64_t>(text.size());
}

}  // namespace luma::host
