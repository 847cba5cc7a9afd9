// Texts of the reference host's message catalogue. Each format consumes the
// code's arguments in the order and with the types the module passes them:
// numbers as 64-bit integers (%lld, %llu, %llx), reals as doubles, texts as
// 8-bit (%hs) or UTF-16 (%s, %.*s with an int length) pointers. Arguments a
// text does not show (the trailing zeros of the routine messages) are simply
// left unread.
#include "host/catalogue.h"

#include <cstdio>

#include "host/text_format.h"

#include "interface/host_api.h"
#include "interface/status.h"

namespace luma::host {
namespace {

// One row of the catalogue. Both members are plain constants, a number and a pointer to a string
// literal, so the whole table can be constexpr and nothing in it is ever allocated or released.
struct Entry {
  // Compared as a full 32-bit value. Method statuses, library messages, routine codes, store
  // statuses and the host's own statuses share this one number space, so a new code has to differ
  // from those of all the other groups.
  uint32_t code;
  // An 8-bit literal that catalogue_message widens to UTF-16 before formatting. Its conversions
  // are the only record here of which argument types a code expects.
  const char* format;
};

// The order of the rows matters only if a code occurs twice; the grouping is for readers. Within a
// text, the order of the conversions is binding: rewording a sentence so that two of them swap
// places makes the formatter read arguments with the wrong type or meaning. A %.*s takes two
// arguments, an int length and then the pointer, so kMsgCounterText reads six: length, text,
// length, setting, and two 64-bit bounds. A conversion may be dropped only from the end, since the
// later ones would otherwise read their predecessors' arguments.
constexpr Entry kCatalogue[] = {
    // Method selection and stream initialization (status only).
    {hxnr::kStatusMethodUnknown,
     "The requested random-number method is not known; MTHYBRID was used instead."},
    {hxnr::kStatusHardwareMissing,
     "The processor has no hardware random-number generator; MTHYBRID was used instead."},
    {hxnr::kStatusSeedNotTaken, "A seed was given to a random-number method that takes none."},
    {hxnr::kStatusKeyNotTaken, "A key was given to a random-number method that takes none."},
    {hxnr::kStatusKeyInvalid, "The random-number key is invalid or too large."},
    {hxnr::kStatusAdvanceRefused,
     "The random-number method repeats no sequence, so its stream cannot be advanced."},
    {hxnr::kStatusAdvanceTooFar,
     "The random-number method has no jump, and the stream would have to step through more "
     "words than it steps."},
    {hxnr::kStatusAdvanceNoMemory, "There was no memory for advancing the random stream."},
    {hxnr::kStatusWordsNotReached,
     "The random stream's state is not reached from the earlier state by any count of words in "
     "the range given."},
    {hxnr::kStatusDrawsFailed,
     "The processor's random-number instruction gave no number; nothing was drawn from it."},
    {hxnr::kStatusChildrenRefused,
     "The random stream cannot give the children asked for: its method gives none, or not so "
     "many."},
    {hxnr::kStatusValueRefused, "A value was given that the call cannot take as it stands."},
    {hxnr::kStatusStateUnusable,
     "The random-number state given is one its method cannot draw from; it was not taken."},
    // Messages of the library.
    {hxnr::kMsgSeedIgnored, "The seed %.17g was ignored: the method %s takes no seed."},
    {hxnr::kMsgRealSeedChanged,
     "The seed %.17g is not a whole number from 1 to %llu, the largest seed of the method %s; "
     "the seed %llu (hexadecimal %llx) was derived from it."},
    {hxnr::kMsgRealSeedRange,
     "The seed derived from %.17g with the limit %llu lies outside its range: %.17g."},
    {hxnr::kMsgKeyIgnored, "The key %.17g was ignored: the method %s takes no key."},
    {hxnr::kMsgRealKeyInvalid,
     "The key %.17g is negative, not a whole number or above %llu, the largest key of the "
     "method %s."},
    {hxnr::kMsgKeyTooLarge, "The key %llu is above the limit %llu of the method %s."},
    {hxnr::kMsgAdvanceRefused,
     "The method %s draws no repeatable sequence; its stream cannot be advanced."},
    {hxnr::kMsgAdvanceTooFar,
     "Advancing by %llu words was refused: at most %llu words are stepped through at a time by "
     "the method %s, which has no jump."},
    {hxnr::kMsgDrawsFailed,
     "The random-number method %hs got no number from the processor's instruction, which refused "
     "every attempt or is no longer offered by the host; its draws give 0 until it answers again."},
    {hxnr::kMsgChildrenRefused, "%hs does not spawn children: %hs."},
    {hxnr::kMsgChildrenBeyond,
     "A stream of %hs gives %llu children from child %llu on (children count from 1); %llu were "
     "asked for."},
    {hxnr::kMsgStateUnusable,
     "The state given to the random-number method %hs is one it cannot draw from (its recurrence "
     "would be stuck, as at all zeros, and every output the same); the stream keeps its state."},
    {hxnr::kMsgMethodUnknown,
     "The random-number method '%.*s' is not known; the method %hs was installed instead."},
    {hxnr::kMsgHardwareMissing,
     "The random-number method '%.*s' needs the processor's random-number instruction, which is "
     "not available; the method %hs was installed instead."},
    {hxnr::kMsgMethodSettingNumber,
     "The setting %s holds the %hs %.*s, not the name of a random-number method; the method %hs "
     "was installed instead."},
    {hxnr::kMsgDebugSeedIgnored,
     "The setting %s holds %.17g, from which no seed is made (a seed is a whole number from "
     "-9007199254740991 to 9007199254740991); an automatic seed is used instead."},
    {hxnr::kMsgDebugSeedCut,
     "The setting %s holds %.17g, which is no whole number from -9007199254740991 to "
     "9007199254740991, the whole numbers a real number holds exactly; the seed %llu is taken "
     "from it."},
    {hxnr::kMsgAnnounce, "Random numbers come from the method %hs."},
    {hxnr::kMsgAnnounceSeed,
     "Random numbers come from the method %hs with the seed %llu (hexadecimal %llx)."},
    {hxnr::kMsgAnnounceSeedKey,
     "Random numbers come from the method %hs with the seed %llu (hexadecimal %llx) and the key "
     "%llu (hexadecimal %llx)."},
    {hxnr::kMsgDescriptorFilled, "Random-number method ready: %hs."},
    {hxnr::kMsgStateSize, "The random-number method %hs keeps a state of %lld bytes."},
    {hxnr::kMsgCounterText,
     "The text '%.*s' of the setting %.*s is not a whole number from %lld to %lld; the count "
     "starts again."},
    {hxnr::kMsgBadKeyword,
     "'%.*s' is no keyword known for the setting %.*s; the setting was cleared and its default "
     "applies."},
    {hxnr::kMsgBudgetEmpty,
     "The message budget %.*s is used up; further messages of its kind are not shown."},
    // Stream operations.
    {hxnr::kStatusNoStream, "There is no random stream to work on."},
    // Routine statuses.
    {hxnr::kRoutineCannotExchange,
     "Two values cannot be exchanged (a kind that cannot move, or a text longer than the other "
     "argument can hold), or the count k is not from 1 to below the number of arguments."},
    {hxnr::kRoutineCheckFailed, "The arguments cannot be exchanged with one another."},
    {hxnr::kRoutineNoMemory, "The routine has no random stream, a varying-length text has no allocator, or memory is "
     "not available."},
    {hxnr::kRoutineContextIncomplete,
     "The routine could not be prepared: no random stream could be made."},
    {hxnr::kRoutineStatus1D801, "The routine was called the wrong way."},
    {hxnr::kRoutineStatus1D84A, "The routine's arguments are not usable."},
    // Routine messages of the argument check.
    {hxnr::kMsgCheckLimit,
     "The limit of %lld messages for %hs is reached; further messages for this call are not "
     "shown."},
    {hxnr::kMsgCheckRefusedKind, "%hs: argument %lld cannot be permuted."},
    {hxnr::kMsgCheckNoKind, "%hs: argument %lld has no value of a kind that can be permuted."},
    {hxnr::kMsgCheckKindDiffers,
     "%hs: argument %lld and argument %lld are of different kinds and cannot be exchanged."},
    {hxnr::kMsgCheckLengthDiffers,
     "%hs: argument %lld has length %lld, but argument %lld has length %lld."},
    {hxnr::kMsgCheckAttributeDiffers,
     "%hs: argument %lld has attribute %lld, but argument %lld has attribute %lld."},
    {hxnr::kMsgCheckCapacity,
     "%hs: argument %lld holds %lld characters, but argument %lld can hold only %lld."},
    // The name-value store.
    {HOST_STATUS_ABSENT, "The name is not in the store."},
    {HOST_STATUS_WRONG_TYPE, "The stored value is not of the type asked for."},
    {HOST_STATUS_WRONG_TYPE2, "The stored value has another type than the one asked for."},
    // The reference host's own services.
    {kHostStatusInvalid, "A host service was called with an argument it cannot use."},
    {kHostStatusTruncated, "The result did not fit into the space given and was cut."},
    {kHostStatusUnknown, "The host knows no such option, selector or routine."},
    {kHostStatusNoDigits, "The text holds no number."},
    {kHostStatusOverflow, "The number is outside the range of a 32-bit integer."},
};

}  // namespace

// Searches the table from the top, which costs one comparison for each row passed. The pointer
// returned refers to static storage: it stays valid for the whole run and the caller must not free
// it.
const char* catalogue_format(uint32_t code) {
  for (const Entry& e : kCatalogue) {
    // The first match wins, so a second row with the same code would never be reached.
    if (e.code == code) return e.format;
  }
  // Null, not an empty text, marks an unknown code; catalogue_message relies on this to choose its
  // fallback.
  return nullptr;
}

// Gives a text for every code, known or not. The arguments are read only when a format is found,
// because without one their number and types are unknown.
std::u16string catalogue_message(uint32_t code, FormatArguments& args) {
  const char* format = catalogue_format(code);
  if (!format) {
    char text[64];
    // The eight-digit padding gives each unknown code the same width: 0x1D84A would come out as
    // "Message 0x0001D84A." That is 19 characters and the terminator, well within the 64 bytes.
    std::snprintf(text, sizeof text, "Message 0x%08X.", code);
    return to_utf16(text);
  }
  // The format is widened first because format_text works on UTF-16, which is also what the result
  // is made of.
  return format_text(to_utf16(format), args);
}

// Formats from a copy of the argument list, so the caller's own list is not advanced and can be
// read again afterwards. Ending that original list remains the caller's task.
std::u16string catalogue_with(uint32_t code, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The source is given the address of the local copy, so it must not be read once va_end has been
  // called on that copy.
  FormatArguments source(&copy);
  // Declared outside the try block so that the result outlives it and can be returned after the
  // cleanup.
  std::u16string text;
  // A va_copy must be matched by a va_end in the same function, and a va_list has no destructor to
  // do it. Building the strings can throw, for instance when memory runs out, so the failing path
  // ends the copy itself and then passes the exception on unchanged.
  try {
    text = catalogue_message(code, source);
  } catch (...) {
    va_end(copy);
    throw;
  }
  // Reached only when nothing was thrown, so the copy is ended exactly once on either path.
  va_end(copy);
  return text;
}

// The result is a static literal and never null. Each non-empty prefix carries its own colon and
// space, so it can be put directly before a message text.
const char* severity_prefix(int severity) {
  switch (severity) {
    case 0:
      return "";
    case 1:
      return "INFO: ";
    case 2:
      return "NOTE: ";
    case 3:
      return "WARNING: ";
    default:
      // Takes every value outside 0 to 3: 4 and anything higher count as errors, while a negative
      // severity such as -1 gets no prefix, just like 0.
      return severity > 3 ? "ERROR: " : "";
  }
}

}  // namespace luma::host
