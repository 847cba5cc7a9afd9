// Text services of the reference host: UTF-8 / UTF-16 transcoding and the
// formatter behind the message object, which expands the printf-style UTF-16
// formats the module passes (and the catalogue's own formats) with a va_list.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace luma::host {

// Transcoding. Ill-formed input (a lone surrogate, a stray or truncated UTF-8
// sequence) becomes U+FFFD, so no input can stop a conversion.
std::string to_utf8(std::u16string_view wide);
std::u16string to_utf16(std::string_view narrow);

// Where the formatter's arguments come from: a va_list, or nowhere, in which
// case every conversion is shown as "?" (a catalogue text without arguments).
class FormatArguments {
 public:
  FormatArguments() = default;                       // no arguments
  explicit FormatArguments(va_list* args) : args_(args) {}
  bool empty() const { return args_ == nullptr; }
  int next_int() { return args_ ? va_arg(*args_, int) : 0; }
  long long next_long_long() { return args_ ? va_arg(*args_, long long) : 0; }
  double next_double() { return args_ ? va_arg(*args_, double) : 0.0; }
  const void* next_pointer() { return args_ ? va_arg(*args_, const void*) : nullptr; }

 private:
  va_list* args_ = nullptr;
};

// Expands a printf-style format given as UTF-16 code units. Conversions:
// %s (UTF-16 text; %hs 8-bit text), %S (UTF-16; %hS 8-bit), %c, %d %i %u
// %x %X %o (int; with l, ll, j, z or t 64-bit), %e %f %g %E %G (double), %p,
// %%; flags, width and precision as printf, '*' taking an int, except that
// %.17g (and %.17G), a real spelled exactly, writes a whole number up to
// 2^64 in plain digits. %n is never honoured. Unknown conversions are
// copied as they stand.
std::u16string format_text(std::u16string_view format, FormatArguments& args);

// The same over a copy of a va_list (the list itself is left as it was); a
// null format is empty.
std::u16string format_with(const char16_t* format, va_list args);

// The kernel's "to wide text" service as the hosts in this tree give it:
// 8-bit (UTF-8) text as UTF-16 into a buffer of `capacity_bytes`, never
// cutting a surrogate pair; *out_bytes is what was written. 0, or the
// reference host's status for a bad request or a text cut short.
uint32_t to_wide_text_service(const char* text, int64_t length, char16_t* buffer,
                              int64_t capacity_bytes, int64_t* out_bytes);

// Copies text into a UTF-16 buffer of `capacity` characters, terminated when
// there is room; *length is what was copied. True when all of it fitted.
bool copy_wide(const std::u16string& text, char16_t* buffer, int64_t capacity, int64_t* length);

}  // namespace luma::host
