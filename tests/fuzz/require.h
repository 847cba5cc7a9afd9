// The failure report of the fuzz targets: a property that does not hold is
// said with its explanation, and the target aborts, so that libFuzzer keeps
// the input as a crash.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace luma::fuzz {

[[noreturn]] inline void property_failed(const char* file, int line, const char* condition,
                                         const char* format, ...) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n  ", file, line, condition);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace luma::fuzz

// REQUIRE(condition, printf-style explanation...): the explanation is only
// formatted when the condition fails.
#define REQUIRE(condition, ...)                                                      \
  do {                                                                               \
    if (!(condition))                                                                \
      ::luma::fuzz::property_failed(__FILE__, __LINE__, #condition, __VA_ARGS__);    \
  } while (0)
