// The standalone services: the host the library's code runs on inside a
// C++ program, with no host program around it. It implements the host's
// tables the library reaches (interface/host_api.h): memory from the C++
// allocator, the name-value store as a Settings object with the
// environment behind it, messages through the catalogue to a handler,
// clocks, and the processor's features from CPUID.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "cpp/src/settings_store.h"

namespace lumashuf::standalone {

// Binds the library to these services and prepares it for the processor,
// once per process; every entry of the public layer calls it first.
void start();

// While a Services lives, the library's calls on this thread read `store`
// and send their messages to its handler. finish() rethrows the first
// exception a handler threw meanwhile (the library's own code is never
// unwound: the exception waits until its call has returned).
class Services {
 public:
  explicit Services(detail::SettingsStore& store);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;
  void finish();

 private:
  detail::SettingsStore* previous_store_;
  std::exception_ptr previous_pending_;
};

// While a DumpCapture lives, the lines of state dumps (messages of
// severity 0) made on this thread are collected instead of sent.
class DumpCapture {
 public:
  DumpCapture();
  ~DumpCapture();
  DumpCapture(const DumpCapture&) = delete;
  DumpCapture& operator=(const DumpCapture&) = delete;
  std::string take() { return std::move(lines_); }

 private:
  std::string lines_;
  std::string* previous_;
};

// The memory of stream blocks: the library allocates them through the
// services, the public layer copies into one of allocate_block's, and
// both give them back through release.
void* allocate_block(size_t bytes);
void release(void* block);

// The environment variable that hides processor features from the library,
// a comma-separated list of "rdrand" and "avx" (the vector paths, decided
// once at start).
inline constexpr char kHiddenFeaturesVariable[] = "LUMASHUF_HIDE_FEATURES";

}  // namespace lumashuf::standalone
