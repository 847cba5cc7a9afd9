// Transcoding and the printf-style formatter of the reference host.
#include "host/text_format.h"

#include <algorithm>
#include <cstdio>

namespace luma::host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A format may ask for any width; beyond this it is a mistake, not a layout.
constexpr int kWidthLimit = 4096;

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
      i = k;
      return kReplacement;
    }
    c = (c << 6) | (byte(k) & 0x3F);
  }
  i = k;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return kReplacement;
  return c;
}

void pad(std::u16string& out, std::u16string_view body, int width, bool left) {
  int fill = width - static_cast<int>(body.size());
  if (fill > 0 && !left) out.append(static_cast<size_t>(fill), u' ');
  out.append(body);
  if (fill > 0 && left) out.append(static_cast<size_t>(fill), u' ');
}

std::u16string narrow_to_wide(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char ch : s) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
  return out;
}

}  // namespace

std::string to_utf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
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
  out.reserve(narrow.size());
  size_t i = 0;
  while (i < narrow.size()) append_utf16(out, decode_utf8(narrow, i));
  return out;
}

std::u16string format_text(std::u16string_view format, FormatArguments& args) {
  std::u16string out;
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    char16_t ch = format[i];
    if (ch != u'%') {
      out += ch;
      ++i;
      continue;
    }
    const size_t start = i++;
    std::string flags;
    while (i < n && (format[i] == u'-' || format[i] == u'+' || format[i] == u' ' ||
                     format[i] == u'#' || format[i] == u'0')) {
      flags += static_cast<char>(format[i++]);
    }
    int width = -1;
    if (i < n && format[i] == u'*') {
      ++i;
      width = args.next_int();
      if (width < 0) {
        flags += '-';
        width = width == INT32_MIN ? kWidthLimit : -width;
      }
    } else {
      while (i < n && format[i] >= u'0' && format[i] <= u'9') {
        width = std::min((width < 0 ? 0 : width) * 10 + (format[i++] - u'0'), kWidthLimit);
      }
    }
    width = std::min(width, kWidthLimit);
    int precision = -1;
    if (i < n && format[i] == u'.') {
      ++i;
      precision = 0;
      if (i < n && format[i] == u'*') {
        ++i;
        precision = args.next_int();
        if (precision < 0) precision = -1;
      } else {
        while (i < n && format[i] >= u'0' && format[i] <= u'9') {
          precision = std::min(precision * 10 + (format[i++] - u'0'), kWidthLimit);
        }
      }
    }
    int longs = 0;  // count of 'l'-like modifiers
    int shorts = 0;
    while (i < n && (format[i] == u'l' || format[i] == u'h' || format[i] == u'j' ||
                     format[i] == u'z' || format[i] == u't' || format[i] == u'L' ||
                     format[i] == u'q')) {
      if (format[i] == u'h') {
        ++shorts;
      } else {
        longs = 2;
      }
      ++i;
    }
    if (i >= n) {  // a format that ends inside a conversion is shown as it stands
      out.append(format.substr(start));
      break;
    }
    const char16_t conv = format[i++];
    const bool left = flags.find('-') != std::string::npos;
    if (args.empty() && conv != u'%') {
      out += u'?';
      continue;
    }
    switch (conv) {
      case u'%':
        out += u'%';
        break;
      case u's':
      case u'S': {
        const void* p = args.next_pointer();
        std::u16string body;
        if (!p) {
          body = u"(null)";
        } else if (shorts > 0) {
          const char* s = static_cast<const char*>(p);
          size_t len = 0;
          while ((precision < 0 || len < static_cast<size_t>(precision)) && s[len]) ++len;
          body = to_utf16(std::string_view(s, len));
        } else {
          const char16_t* s = static_cast<const char16_t*>(p);
          size_t len = 0;
          while ((precision < 0 || len < static_cast<size_t>(precision)) && s[len]) ++len;
          body.assign(s, len);
        }
        pad(out, body, width, left);
        break;
      }
      case u'c': {
        int c = args.next_int();
        std::u16string body;
        append_utf16(body, static_cast<char32_t>(c) <= 0x10FFFF ? static_cast<char32_t>(c)
                                                               : kReplacement);
        pad(out, body, width, left);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
      case u'p': {
        std::string conversion = "%" + flags;
        if (width >= 0) conversion += std::to_string(width);
        if (precision >= 0) {
          conversion += '.';
          conversion += std::to_string(precision);
        }
        const bool integer = conv == u'd' || conv == u'i' || conv == u'u' || conv == u'x' ||
                             conv == u'X' || conv == u'o';
        char buffer[kWidthLimit + 64];
        int written;
        if (conv == u'p') {
          conversion += 'p';
          written = std::snprintf(buffer, sizeof buffer, conversion.c_str(), args.next_pointer());
        } else if (integer) {
          conversion += "ll";
          conversion += static_cast<char>(conv);
          long long v;
          if (longs > 0) {
            v = args.next_long_long();
          } else {
            int small = args.next_int();
            const bool is_unsigned = conv != u'd' && conv != u'i';
            if (shorts == 1) {
              v = is_unsigned ? static_cast<long long>(static_cast<unsigned short>(small))
                              : static_cast<short>(small);
            } else if (shorts >= 2) {
              v = is_unsigned ? static_cast<long long>(static_cast<unsigned char>(small))
                              : static_cast<signed char>(small);
            } else {
              v = is_unsigned ? static_cast<long long>(static_cast<unsigned>(small)) : small;
            }
          }
          written = std::snprintf(buffer, sizeof buffer, conversion.c_str(), v);
        } else {
          conversion += static_cast<char>(conv);
          written = std::snprintf(buffer, sizeof buffer, conversion.c_str(), args.next_double());
        }
        if (written > 0) {
          out += narrow_to_wide(std::string(buffer, std::min<size_t>(written, sizeof buffer - 1)));
        }
        break;
      }
      default:  // %n and anything unknown: shown, never acted on
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}

}  // namespace luma::host
