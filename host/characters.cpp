// The reference host's characters and texts: the upper-case and class
// tables of the 8-bit characters, the wide upper case of the kernel, and
// the conversion of the module's UTF-16 texts to the host's (UTF-8).
#include <wctype.h>

#include <algorithm>
#include <cstring>

#include "host/catalogue.h"
#include "host/reference_host_state.h"
#include "host/text_format.h"

namespace luma::host {

Characters::Characters() {
  for (int c = 0; c < 256; ++c) {
    upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    uint8_t bits = 0;
    if (c >= 'A' && c <= 'Z') bits |= HOST_CLASS_UPPER;
    if (c >= 'a' && c <= 'z') bits |= HOST_CLASS_LOWER;
    if (c >= '0' && c <= '9') bits |= HOST_CLASS_DIGIT;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') bits |= HOST_CLASS_SEPARATOR;
    classes[c] = bits;
  }
  wide_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
}

Characters::~Characters() {
  if (wide_locale) freelocale(wide_locale);
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

uint32_t wide_upper(uint32_t character, int32_t) {
  HostState& h = active();
  if (character < 128) {
    return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
  }
  if (h.characters.wide_locale) {
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(character), h.characters.wide_locale));
  }
  // Without a UTF-8 locale: Latin-1, Greek and Cyrillic small letters.
  if ((character >= 0xE0 && character <= 0xFE && character != 0xF7)) return character - 0x20;
  if (character == 0xFF) return 0x178;
  if (character >= 0x3B1 && character <= 0x3C9 && character != 0x3C2) return character - 0x20;
  if (character == 0x3C2) return 0x3A3;
  if (character >= 0x430 && character <= 0x44F) return character - 0x20;
  if (character >= 0x450 && character <= 0x45F) return character - 0x50;
  return character;
}

namespace {

uint32_t to_host_text(const HostWideChar* wide, int64_t bytes, char* buffer, int64_t capacity,
                      int64_t* out_length, void*) {
  if (out_length) *out_length = 0;
  if (bytes < 0 || capacity < 0 || !out_length || (!wide && bytes > 0) ||
      (!buffer && capacity > 0)) {
    return kHostStatusInvalid;
  }
  std::string text = to_utf8(std::u16string_view(wide ? wide : u"", static_cast<size_t>(bytes / 2)));
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity));
  // Never cut a character in two.
  while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  *out_length = static_cast<int64_t>(n);
  return n < text.size() ? kHostStatusTruncated : 0;
}

}  // namespace

const HostTextOps kTextOps = {to_host_text};

}  // namespace luma::host
