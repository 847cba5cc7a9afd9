// Every status and message code of the library and the routines, by name.
// The library's codes double as message numbers of the host's catalogue.
#pragma once

#include <cstdint>

namespace hxnr {

inline constexpr uint32_t kOk = 0;

// Method selection (status only).
inline constexpr uint32_t kStatusMethodUnknown = 0x8C7FE80B;
inline constexpr uint32_t kStatusHardwareMissing = 0x8C7FE80C;
// Stream initialization (status only).
inline constexpr uint32_t kStatusSeedNotTaken = 0x8C7FE80D;
// A value given to a call that it would not take as it stands: a seed or
// counter a stream's method would cut, a count, size or slot out of range
// (status only; the refusal's own text says which).
inline constexpr uint32_t kStatusValueRefused = 0x8C7FE80E;
inline constexpr uint32_t kStatusKeyNotTaken = 0x8C7FE80F;
inline constexpr uint32_t kStatusKeyInvalid = 0x8C7FE810;
// Advancing a stream and counting its words (status only).
inline constexpr uint32_t kStatusAdvanceRefused = 0x8C7FE811;   // no repeatable sequence to skip
inline constexpr uint32_t kStatusAdvanceTooFar = 0x8C7FE812;    // more words than a method without a jump steps
inline constexpr uint32_t kStatusAdvanceNoMemory = 0x8C7FE813;  // no scratch memory for a jump
inline constexpr uint32_t kStatusWordsNotReached = 0x8C7FE814;  // the state was not found in the range searched
// Drawing (status only): the hardware method got no number from the processor.
inline constexpr uint32_t kStatusDrawsFailed = 0x8C7FE815;
// Children of a stream (status only): none of its method, or not so many.
inline constexpr uint32_t kStatusChildrenRefused = 0x8C7FE816;

// Messages issued through hxnrmsg.
inline constexpr uint32_t kMsgSeedIgnored = 0x8C7FE817;      // 3: seed (double), method (UTF-16)
inline constexpr uint32_t kMsgRealSeedChanged = 0x8C7FE818;  // 3: real, max seed, method, seed, seed
inline constexpr uint32_t kMsgRealSeedRange = 0x8C7FE819;    // 4: real, limit, derived (double)
inline constexpr uint32_t kMsgKeyIgnored = 0x8C7FE81A;       // 3: key (double), method
inline constexpr uint32_t kMsgRealKeyInvalid = 0x8C7FE81B;   // 4: real key, max key, method
inline constexpr uint32_t kMsgKeyTooLarge = 0x8C7FE81C;      // 4: key, limit, method
inline constexpr uint32_t kMsgAdvanceRefused = 0x8C7FE81D;   // 4: method
inline constexpr uint32_t kMsgAdvanceTooFar = 0x8C7FE81E;    // 4: words, limit, method
// Shown at the default threshold (hxnr::warn_by_default): the request's
// length (int) and text (UTF-16), the method installed instead (8-bit).
inline constexpr uint32_t kMsgMethodUnknown = 0x8C7FE81F;
inline constexpr uint32_t kMsgHardwareMissing = 0x8C7FE820;
inline constexpr uint32_t kMsgDrawsFailed = 0x8C7FE821;  // 4: method name (8-bit)
inline constexpr uint32_t kMsgChildrenRefused = 0x8C7FE822;  // 4: method, reason (8-bit)
inline constexpr uint32_t kMsgChildrenBeyond = 0x8C7FE823;   // 4: method, left, first, count
// Shown at the default threshold, as the fallback's warnings are.
// The method setting holds a number: the setting's name (UTF-16), the kind
// of number (8-bit), its length (int) and text (UTF-16), the method
// installed instead (8-bit).
inline constexpr uint32_t kMsgMethodSettingNumber = 0x8C7FE824;
// The debug seed is no whole number a seed can be made from as it stands:
// the setting's name (UTF-16), its value (double), and for the second the
// seed taken from it (64-bit).
inline constexpr uint32_t kMsgDebugSeedIgnored = 0x8C7FE825;
inline constexpr uint32_t kMsgDebugSeedCut = 0x8C7FE826;
inline constexpr uint32_t kMsgAnnounce = 0x8C7FE828;         // 2: method text, 0
inline constexpr uint32_t kMsgAnnounceSeed = 0x8C7FE829;     // 2: method text, seed, seed
inline constexpr uint32_t kMsgAnnounceSeedKey = 0x8C7FE82A;  // 2: text, seed, seed, key, key
// Loading or restoring a state: one the method cannot draw from (the
// status), and the error naming the method (8-bit).
inline constexpr uint32_t kStatusStateUnusable = 0x8C7FE830;
inline constexpr uint32_t kMsgStateUnusable = 0x8C7FE831;
inline constexpr uint32_t kMsgDescriptorFilled = 0x8C7FE851; // 1: description
inline constexpr uint32_t kMsgStateSize = 0x8C7FE852;        // 1: name, size
// Reported directly by the settings accessors.
inline constexpr uint32_t kMsgCounterText = 0x8C7FE8C8;  // 4: len, text, len, name, -2^53, 2^53
inline constexpr uint32_t kMsgBadKeyword = 0x8C7FE8C9;   // 4: len, value, len, name
inline constexpr uint32_t kMsgBudgetEmpty = 0x8C7FE8CA;  // 2: len, name

// Stream operations without a stream.
inline constexpr uint32_t kStatusNoStream = 0x803FC002;

// Routine statuses.
inline constexpr uint32_t kRoutineCannotExchange = 0x0001D804;
inline constexpr uint32_t kRoutineCheckFailed = 0x8001D802;
inline constexpr uint32_t kRoutineNoMemory = 0x8001D811;
inline constexpr uint32_t kRoutineContextIncomplete = 0x80000803;
// Other routine statuses that publish-status maps.
inline constexpr uint32_t kRoutineStatus1D801 = 0x0001D801;
inline constexpr uint32_t kRoutineStatus1D84A = 0x8001D84A;

// Routine messages (argument check).
inline constexpr uint32_t kMsgCheckLimit = 0x8C7FEBE9;       // class 3: limit, routine
inline constexpr uint32_t kMsgCheckRefusedKind = 0x8C7FEC07; // routine, arg, 0
inline constexpr uint32_t kMsgCheckNoKind = 0x8C7FEC08;      // routine, arg, 0
inline constexpr uint32_t kMsgCheckKindDiffers = 0x8C7FEC09; // routine, first, arg, 0
inline constexpr uint32_t kMsgCheckLengthDiffers = 0x8C7FEC0A; // routine, first, len, arg, len, 0
inline constexpr uint32_t kMsgCheckAttributeDiffers = 0x8C7FEC0B; // routine, first, attr, arg, attr, 0
inline constexpr uint32_t kMsgCheckCapacity = 0x8C7FEC0C; // routine, longest arg, len, arg, cap, 0

// Fatal condition of the host.
inline constexpr int32_t kFatalNoMemory = 1016;

}  // namespace hxnr
