// The library's diagnostics and settings: the single severity-filtered and
// budgeted message entry hxnrmsg, and the accessors of the host's name-value
// store under the "OSENV." names.
#pragma once

#include <cstdint>

namespace hxnr {

// Severity scale.
inline constexpr int32_t kSeverityAll = 0;
inline constexpr int32_t kSeverityInfo = 1;
inline constexpr int32_t kSeverityNote = 2;
inline constexpr int32_t kSeverityWarning = 3;
inline constexpr int32_t kSeverityError = 4;
inline constexpr int32_t kSeverityNone = 9;

struct Keyword {
  const char16_t* keyword;  // upper case; null ends a table
  int32_t value;
};
extern const Keyword kSeverityKeywords[];   // table A: severity of informational messages
extern const Keyword kThresholdKeywords[];  // table B: threshold

inline constexpr char16_t kSettingSeverity[] = u"OSENV.ZOV_RNG_SEVERITY";
inline constexpr char16_t kSettingMessages[] = u"OSENV.ZOV_RNG_MESSAGES";
inline constexpr char16_t kSettingNoteLimit[] = u"OSENV.ZOV_RNG_NOTE_LIMIT";
inline constexpr char16_t kSettingErrorLimit[] = u"OSENV.ZOV_RNG_ERROR_LIMIT";
inline constexpr char16_t kSettingDebug[] = u"OSENV.ZOV_HXNR_DEBUG";
inline constexpr char16_t kSettingMethod[] = u"OSENV.ZOV_RNG_METHOD";
inline constexpr char16_t kSettingDebugSeed[] = u"hxbug.RNGSEED";

// Whether the settings let a message of `severity` (1..4) through now, and at
// which severity: 0 when it is suppressed or its budget is spent; else the
// severity it is issued at, its budget counted. hxnrmsg asks it for every
// message; a host may ask it for notes of its own that speak for the library.
int32_t admitted_severity(int32_t severity);

// Characters of a NUL-terminated UTF-16 text (the callers' texts are the
// library's own constants and requests whose length the caller left to the
// terminator).
inline int32_t wide_length(const char16_t* text) {
  int32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace hxnr

// Issues message `code` at `severity` (1..4) with its arguments (64-bit
// integers, doubles, text pointers) unless the settings suppress it or its
// budget is spent. 0 when suppressed or issued; else the host's status.
uint32_t hxnrmsg(int32_t severity, uint32_t code, ...);

namespace hxnr {
// A warning that shows at the default threshold: filtered and budgeted as
// an error (so only a threshold of NONE hides it), issued as a warning. For
// what a caller would not learn otherwise: that the stream is not the one
// asked for.
uint32_t warn_by_default(uint32_t code, ...);
}  // namespace hxnr

// Reads a text setting into buffer (capacity >= 2 characters, at most
// capacity - 1 read). Returns the characters read; 0 when absent or failed.
// A name length below 1 means NUL-terminated.
int32_t hxnrtget(const char16_t* name, int32_t length, char16_t* buffer, int32_t capacity);

namespace hxnr {
// What a text setting holds when a user stored a number under its name.
struct NumberSetting {
  static constexpr int32_t kCapacity = 32;  // every integer, every real at 17 digits
  int32_t type = 0;                          // 0: no number; else HOST_VALUE_INTEGER or _REAL
  int32_t length = 0;
  char16_t text[kCapacity] = {};             // its decimal text
};
// hxnrtget for a text setting that a user may have stored as a number: a
// value of another type is then no failure of the store to report but what
// the setting holds, given in *number for the caller to report as its own
// (the text read is then empty).
int32_t read_text_setting(const char16_t* name, char16_t* buffer, int32_t capacity,
                          NumberSetting* number);
}  // namespace hxnr

// Reads a real setting; the default when absent or unreadable.
double hxnrdget(const char16_t* name, int32_t length, double fallback);

// Counts a budget down and writes it back; negative means spent.
int64_t hxnrlimit(const char16_t* name, int32_t length, int64_t initial);

// Maps a keyword setting through a table; the default when unset or unknown
// (an unknown keyword is reported once and the setting erased).
int32_t hxnrlook(const char16_t* name, int32_t length, int32_t fallback,
                 const hxnr::Keyword* table);
