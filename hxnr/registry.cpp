// The method registry: the one table of accepted names and the initializers
// they run, and hxnrselect, which turns a request (or the user's setting) into
// an installed method. A method joins the system by adding its rows here and
// nowhere else; whatever the request, selection always leaves a working
// method in the descriptor, and the status says when that is not the one
// asked for.
#include "hxnr/registry.h"

#include <cstring>

#include "hxnr/diag.h"
#include "hxnr/engines/engines.h"
#include "hxnr/seed.h"
#include "interface/host.h"
#include "interface/status.h"

namespace hxnr {

// Grouped by first letter (F, H, M, P, R, S, T, X) and tried in this order
// within a group. Only methods whose engines exist are listed; every other
// name is simply unknown and falls back to MTHYBRID.
const MethodName kMethodNames[] = {
    {u"FRY2X32", init_fry2x32},
    {u"FRY2X64", init_fry2x64},
    {u"FRY4X64", init_fry4x64},
    {u"HARD", init_rdrand},
    {u"HARDWARE", init_rdrand},
    {u"MH3", init_mh3},
    {u"MT", init_mt64},
    {u"MT1998", init_mt1998},
    {u"MT2002", init_mt2002},
    {u"MT32", init_mt2002},
    {u"MT64", init_mt64},
    {u"MTHYBRID", init_mthybrid},
    {u"PCG", init_pcg64i},
    {u"PCG32I", init_pcg32i},
    {u"PCG64I", init_pcg64i},
    {u"RANUNI", init_ranuni},
    {u"RDRAND", init_rdrand},
    {u"SUBKEY32", init_subkey32},
    {u"SUBKEY64", init_subkey64},
    {u"TF", init_fry4x64},
    {u"TF2", init_fry2x64},
    {u"TF4", init_fry4x64},
    {u"THREEFRY", init_fry4x64},
    {u"THREEFRY2X32", init_fry2x32},
    {u"THREEFRY2X64", init_fry2x64},
    {u"THREEFRY4X64", init_fry4x64},
    {u"TRNG", init_rdrand},
    {u"XOR64", init_xor64},
    {u"XOR128", init_xor128},
    {u"XOR1024", init_xor1024},
    {u"XOR4096", init_xor4096},
    {u"XORGENS", init_xorgens},
};
const int kMethodNameCount = sizeof kMethodNames / sizeof kMethodNames[0];

}  // namespace hxnr

namespace {

// The first letters the table is grouped by; a request starting with any
// other character is refused without looking at a single name.
constexpr char16_t kGroupLetters[] = u"FHMPRSTX";

// The system's default and the answer to every request that cannot be met.
constexpr hxnr::Initializer kFallback = hxnr::init_mthybrid;

// The hardware method's canonical name: installed only when the processor
// really has the instruction.
constexpr char kHardwareMethod[] = "RDRAND";

// A trimmed request of this many characters or more names no method (a
// canonical name has at most 15 characters).
constexpr int32_t kTooLong = 16;

// The setting is read with this capacity, so at most 14 characters.
constexpr int32_t kSettingCapacity = 15;

// Unicode simple lowercase mapping. Exact for ASCII, Latin-1, Latin
// Extended-A, Greek, basic Cyrillic and the fullwidth forms, plus the two letter-like
// symbols that fold onto ASCII; other characters are left as they are, which
// cannot change a match against the table's ASCII names.
char16_t fold(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return u'i';
    if (c == 0x178) return 0xFF;
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Pairs start on even code points below U+0138 and from U+014A to
    // U+0177, on odd ones in U+0139..U+0148 and U+0179..U+017E.
    bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool upper = odd_pairs ? (c & 1) != 0 : (c & 1) == 0;
    return upper ? static_cast<char16_t>(c + 1) : c;
  }
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c == 0x212A) return u'k';    // KELVIN SIGN
  if (c == 0x212B) return 0xE5;    // ANGSTROM SIGN
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);
  return c;
}

bool same_name(const char16_t* request, int32_t length, const char16_t* name) {
  int32_t i = 0;
  for (; i < length; ++i) {
    if (name[i] == 0 || fold(request[i]) != fold(name[i])) return false;
  }
  return name[i] == 0;
}

bool group_letter(char16_t first) {
  for (const char16_t* g = kGroupLetters; *g; ++g)
    if (fold(first) == fold(*g)) return true;
  return false;
}

uint32_t install_fallback(hxnrDescriptor* d, uint32_t status) {
  kFallback(d);
  return status;
}

// Converts an 8-bit request to UTF-16 into wide_name; gives the units made.
int32_t widen(const char* text, int32_t length, hxnrDescriptor* d) {
  const KernelServices* kernel = lumashuf::g_kernel;
  if (!kernel || !kernel->to_wide_text) {
    // No transcoding service: the bytes are taken as Latin-1.
    for (int32_t i = 0; i < length; ++i)
      d->wide_name[i] = static_cast<unsigned char>(text[i]);
    return length;
  }
  int64_t out_bytes = 0;
  uint32_t status = kernel->to_wide_text(text, length, d->wide_name, 2 * int64_t{length},
                                         &out_bytes, 0);
  if (status != 0) lumashuf::host_message_by_code(hxnr::kSeverityError, status);
  // Go on with what was produced, never past the buffer.
  int64_t units = out_bytes / 2;
  if (units < 0) units = 0;
  if (units > length) units = length;
  return static_cast<int32_t>(units);
}

}  // namespace

uint32_t hxnrselect(const void* name, int32_t length, hxnrDescriptor* descriptor,
                    uint64_t options) {
  if (!descriptor) return hxnr::kOk;
  hxnrDescriptor* d = descriptor;
  const bool wide = (options & hxnr::kSelectWideName) != 0;
  const char* narrow_text = static_cast<const char*>(name);
  const char16_t* wide_text = static_cast<const char16_t*>(name);

  if (!name) {
    length = 0;
  } else if (length < 0) {
    length = wide ? hxnr::wide_length(wide_text) : static_cast<int32_t>(std::strlen(narrow_text));
  }

  auto blank = [&](int32_t i) { return wide ? wide_text[i] == u' ' : narrow_text[i] == ' '; };
  int32_t end = length;
  while (end > 0 && blank(end - 1)) --end;
  int32_t begin = 0;
  int32_t n = 0;
  if (end > 0) {
    while (blank(begin)) ++begin;  // ends at end - 1 at the latest, which is no blank
    n = end - begin;
    if (n >= kTooLong) return install_fallback(d, hxnr::kStatusMethodUnknown);
    if (wide) {
      std::memmove(d->wide_name, wide_text + begin, sizeof(char16_t) * n);
    } else {
      n = widen(narrow_text + begin, n, d);
    }
    d->wide_name[n] = 0;
  }
  if (n == 0) {
    n = hxnrtget(hxnr::kSettingMethod, 0, d->wide_name, kSettingCapacity);
    if (n <= 0) return install_fallback(d, hxnr::kOk);
  }

  if (!group_letter(d->wide_name[0])) return install_fallback(d, hxnr::kStatusMethodUnknown);
  const char16_t first = fold(d->wide_name[0]);
  hxnr::Initializer chosen = nullptr;
  for (int i = 0; i < hxnr::kMethodNameCount && !chosen; ++i) {
    const hxnr::MethodName& row = hxnr::kMethodNames[i];
    if (fold(row.name[0]) == first && same_name(d->wide_name, n, row.name)) chosen = row.initializer;
  }
  if (!chosen) return install_fallback(d, hxnr::kStatusMethodUnknown);
  chosen(d);

  if (std::strcmp(d->name, kHardwareMethod) == 0 && !hxnr::hardware_available())
    return install_fallback(d, hxnr::kStatusHardwareMissing);
  return hxnr::kOk;
}
