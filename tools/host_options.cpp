// The settings and the system option text that lumahost hands its host,
// read as the system reads them and refused where it would not.
#include "tools/host_options.h"

#include <cctype>
#include <charconv>

#include "hxnr/diag.h"
#include "hxnr/methods.h"
#include "hxnr/registry.h"
#include "tools/closest_name.h"
#include "tools/numbers.h"

namespace luma::tool {
namespace {

// Each 16-bit unit gives one char, and a unit from 0x80 on gives '?', so a character held as a
// surrogate pair becomes two. The text must end in a zero unit.
std::string narrow(const char16_t* wide) {
  std::string out;
  for (; *wide; ++wide) out.push_back(*wide < 0x80 ? static_cast<char>(*wide) : '?');
  return out;
}

// The cast to unsigned char is needed because toupper is undefined for a negative char other than
// EOF, which a byte from 0x80 on can be.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The table ends at the entry whose keyword is null; without that entry the loop would run past
// its end.
std::vector<std::string> keywords(const hxnr::Keyword* table) {
  std::vector<std::string> out;
  for (; table->keyword; ++table) out.push_back(narrow(table->keyword));
  return out;
}

std::vector<std::string> method_names() {
  std::vector<std::string> out;
  hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry&) { out.emplace_back(name); });
  return out;
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The comparison is exact, so a caller that accepts any case folds the word first, and the names
// must then be in upper case to match.
bool member(const std::string& word, const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (n == word) return true;
  return false;
}

// A refused value, with the closest of the accepted ones.
std::string refused(const std::string& name, const std::string& value, const std::string& what,
                    const std::vector<std::string>& accepted) {
  return "--set " + name + ": '" + value + "' is not " + what + "; did you mean '" +
         closest_name(value, accepted) + "'? (one of " + listed(accepted) + ")";
}

// A keyword setting is read without its trailing blanks and in any case;
// leading blanks stay, and match nothing.
bool set_keyword(host::ReferenceHost& host, const std::string& name, const std::string& value,
                 const hxnr::Keyword* table, std::string* error) {
  // Only this copy is trimmed. With "error  " the check sees ERROR, while the host is given the
  // value with its two blanks.
  std::string word = value;
  while (!word.empty() && word.back() == ' ') word.pop_back();
  const std::vector<std::string> accepted = keywords(table);
  // A value that is empty or all blanks skips the check and is stored.
  if (!word.empty() && !member(upper(word), accepted)) {
    *error = refused(name, value, "a keyword of this setting", accepted);
    return false;
  }
  host.set_text(name, value);
  return true;
}

// Any type other than "int" and "real" is stored as text without a check. Callers pass "int",
// "real" or "text".
bool set_typed(host::ReferenceHost& host, const std::string& name, const std::string& type,
               const std::string& value, std::string* error) {
  if (type == "int") {
    int64_t v = 0;
    const char* end = value.data() + value.size();
    // from_chars skips no blanks and takes no plus sign, so "-5" is read but "+5" and " 5" are
    // refused. It stops at the first character it cannot use: "12x" gives 12 with ptr at the x,
    // which only the comparison with end catches. A value too large for 64 bits shows in ec.
    auto [ptr, ec] = std::from_chars(value.data(), end, v);
    if (value.empty() || ec != std::errc() || ptr != end) {
      *error = "--set " + name + ": not a 64-bit integer: '" + value + "'";
      return false;
    }
    host.set_integer(name, v);
  } else if (type == "real") {
    const std::optional<double> v = read_real(value);
    if (!v) {
      *error = "--set " + name + ": not a real number: '" + value + "'";
      return false;
    }
    host.set_real(name, *v);
  } else {
    host.set_text(name, value);
  }
  return true;
}

bool set_as_kind(host::ReferenceHost& host, const KnownSetting& setting, const std::string& value,
                 std::string* error) {
  const std::string& name = setting.name;
  // Each case checks the value before it stores anything, so a refused setting leaves the host as
  // it was.
  switch (setting.kind) {
    case SettingKind::method: {
      // Read as stored: the name exactly, in any case, no blanks around it.
      if (!value.empty() && !hxnr::find_method(value.c_str())) {
        // The closest name is offered only when it is near, as the library offers it.
        const std::string closest = closest_name(value, method_names());
        *error = "--set " + name + ": '" + value + "' is not a method name" +
                 (near_enough(value, closest) ? "; did you mean '" + closest + "'?" : "") +
                 " (lumahost methods lists them)";
        return false;
      }
      host.set_text(name, value);
      return true;
    }
    case SettingKind::severity:
      return set_keyword(host, name, value, hxnr::kSeverityKeywords, error);
    case SettingKind::threshold:
      return set_keyword(host, name, value, hxnr::kThresholdKeywords, error);
    case SettingKind::budget: {
      WholeNumber n;
      const WholeNumber lo = whole(INT64_MIN), hi = whole(INT64_MAX);
      const Reading reading = read_whole_number(value, lo, hi, false, &n);
      if (reading != Reading::number) {
        *error = "--set " + name + ": " + whole_number_error(reading, value, lo, hi, false);
        return false;
      }
      // The negation is done in unsigned arithmetic because the magnitude of INT64_MIN, 2^63, does
      // not fit int64_t. For -5, 0 - 5 wraps to 2^64 - 5, which converts to -5.
      host.set_integer(name, n.negative ? static_cast<int64_t>(uint64_t{0} - n.magnitude)
                                        : static_cast<int64_t>(n.magnitude));
      return true;
    }
    case SettingKind::switch_on: {
      // Only these four words are refused, in any case but without surrounding blanks. Any other
      // value, the empty one included, is stored as given.
      const std::string word = upper(value);
      if (word == "0" || word == "OFF" || word == "NO" || word == "FALSE") {
        *error = "--set " + name + ": the switch is on whenever it is set, whatever its value; "
                 "leave it out to have it off";
        return false;
      }
      host.set_text(name, value);
      return true;
    }
    case SettingKind::real:
      return set_typed(host, name, "real", value, error);
  }
  // Reached only by a kind outside the enumeration, since every case above returns; *error is then
  // left untouched.
  return false;
}

}  // namespace

const std::vector<KnownSetting>& known_settings() {
  // Built on the first call and kept until the program ends, so the reference stays valid. The
  // names come from the library's own constants, and apply_setting looks them up here.
  static const std::vector<KnownSetting> settings = {
      {narrow(hxnr::kSettingMethod), SettingKind::method,
       "the method of every stream made afterwards, by any name of 'lumahost methods'",
       hxnr::kDefaultMethod},
      {narrow(hxnr::kSettingMessages), SettingKind::threshold,
       "the least severity of the library's messages that are shown: ALL, INFO, NOTE, WARNING, "
       "ERROR or NONE",
       "ERROR"},
      {narrow(hxnr::kSettingSeverity), SettingKind::severity,
       "the severity the library's informational messages are issued at (the same keywords)",
       "their own"},
      {narrow(hxnr::kSettingNoteLimit), SettingKind::budget,
       "how many more notes (and information) may be shown; counts down, then silence", "100"},
      {narrow(hxnr::kSettingErrorLimit), SettingKind::budget,
       "how many more warnings and errors may be shown", "100"},
      {narrow(hxnr::kSettingDebug), SettingKind::switch_on,
       "set at all, every read of a setting is traced", "off"},
      {narrow(hxnr::kSettingDebugSeed), SettingKind::real,
       "a real number that replaces every automatic seed (the route of --seed for seeds from "
       "2^31 on)",
       "0: off"},
  };
  return settings;
}

bool apply_setting(host::ReferenceHost& host, const std::string& setting, std::string* error) {
  // The split is at the first '=', so a value may hold more of them: "A=b=c" is the name A with
  // the value "b=c". "A=" passes here with an empty value.
  const size_t eq = setting.find('=');
  if (eq == std::string::npos || eq == 0) {
    *error = "--set: expected NAME=VALUE, got '" + setting + "'";
    return false;
  }
  std::string name = setting.substr(0, eq);
  const std::string value = setting.substr(eq + 1);
  std::string type;
  for (const char* suffix : {":int", ":real", ":text"}) {
    const std::string s = suffix;
    // The name must be longer than the suffix, so ":int=5" keeps ":int" as its name and ends as an
    // unknown setting. At most one suffix is taken off: "X:int:text" leaves "X:int".
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
      name.resize(name.size() - s.size());
      type = s.substr(1);
      break;
    }
  }
  std::vector<std::string> names;
  for (const KnownSetting& known : known_settings()) {
    // Names match in exact case. A given type bypasses the checks of the setting's kind, so a
    // budget can be stored as text. The names passed over are gathered so that a failed search has
    // the full list for its suggestion.
    if (known.name == name)
      return type.empty() ? set_as_kind(host, known, value, error)
                          : set_typed(host, name, type, value, error);
    names.push_back(known.name);
  }
  *error = "--set: unknown setting '" + name + "'; did you mean '" + closest_name(name, names) + "'?";
  return false;
}

// Walks the text word by word, each seed word overwriting the one before: "rngseed=5 rngseed"
// gives 1. After a false return *seed may still hold the value of an earlier word, so it counts
// only on success.
bool read_option_text(const std::string& text, std::optional<int32_t>* seed, std::string* error) {
  if (text.size() > kOptionTextLimit) {
    *error = "--option: the text has " + std::to_string(text.size()) +
             " characters, and the module reads at most " + std::to_string(kOptionTextLimit);
    return false;
  }
  static const std::string kKey = "RNGSEED";
  seed->reset();
  // The loop has no step of its own: i moves past one blank, or to the end of the word just cut
  // out, before any check can continue.
  for (size_t i = 0; i < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string word = text.substr(i, end - i);
    i = end;
    // Without a '=' eq is npos, and substr(0, eq) is then the whole word.
    const size_t eq = word.find('=');
    // For "rngs*" the four characters before the '*' are compared with the start of RNGSEED. A
    // lone "*" is too short, and "rngseeds*" fails because its eight characters are compared with
    // only seven.
    const std::string name = upper(word.substr(0, eq));
    // The name in full, or a start of it marked by '*' (rngs*=5).
    const bool known = name == kKey || (name.size() >= 2 && name.back() == '*' &&
                                        kKey.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0);
    // This and the next check come before the one for unknown names, which would otherwise report
    // an empty name. In "rngseed = 5" the first word has already been read as 1 when the '=' is
    // refused here.
    if (word == "=") {
      *error = "--option: a '=' stands alone; write rngseed=N, without blanks";
      return false;
    }
    if (word.front() == '=') {
      *error = "--option: '" + word + "' has no name before its '='; write rngseed=N, without blanks";
      return false;
    }
    if (!known) {
      *error = "--option: unknown system option '" + word.substr(0, eq) + "'; did you mean 'rngseed'?";
      return false;
    }
    if (eq == std::string::npos) {
      *seed = 1;  // the word alone, as the system reads it
      continue;
    }
    const std::string value = word.substr(eq + 1);
    if (value.empty()) {
      *error = "--option: '" + word + "' has no value after its '='; write rngseed=N, without blanks";
      return false;
    }
    WholeNumber n;
    // The range is that of the 32-bit seed. A number outside it gets a message of its own, apart
    // from text that is no whole number.
    const WholeNumber lo = whole(INT32_MIN), hi = whole(INT32_MAX);
    const Reading reading = read_whole_number(value, lo, hi, false, &n);
    if (reading == Reading::out_of_range) {
      *error = "--option: the seed " + value +
               " is out of range (-2147483648 to 2147483647; --seed takes larger seeds)";
      return false;
    }
    if (reading != Reading::number) {
      *error = "--option: in '" + word + "' the seed '" + value + "' is not a whole number";
      return false;
    }
    *seed = static_cast<int32_t>(n.negative ? -static_cast<int64_t>(n.magnitude)
                                            : static_cast<int64_t>(n.magnitude));
  }
  // Empty or all-blank text also ends here, with *seed left empty.
  return true;
}

}  // namespace luma::tool
