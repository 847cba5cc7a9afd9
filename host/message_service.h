// The message object of the hosts in this tree (the reference host, and the
// standalone services of the C++ library): the four operations of
// HostMessageOps, which format through the catalogue and the formatter
// here, over where each host sends a line (`Deliver`). An exception on the
// way answers kHostStatusInvalid: the library's code is never unwound.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "host/catalogue.h"
#include "host/text_format.h"
#include "interface/host_api.h"

namespace luma::host {

// Deliver(severity, code, text): one line issued, code 0 for a print.
template <void (*Deliver)(int32_t severity, uint32_t code, const std::u16string& text)>
struct MessageService {
  static uint32_t print(int32_t severity, const HostWideChar* format, int32_t,
                        va_list args) noexcept {
    if (!format) return kHostStatusInvalid;
    return guarded([&] {
      Deliver(severity, 0, format_with(format, args));
      return 0u;
    });
  }

  static uint32_t format(uint32_t code, HostWideChar* buffer, int64_t capacity, int64_t* length,
                         va_list args) noexcept {
    if (!buffer || !length || capacity < 0) return kHostStatusInvalid;
    return guarded([&] {
      const int64_t room = std::min(capacity, *length < 0 ? 0 : *length);
      return copy_wide(catalogue_with(code, args), buffer, room, length) ? 0u
                                                                         : kHostStatusTruncated;
    });
  }

  static uint32_t wide_format(const HostWideChar* format, int32_t, HostWideChar* buffer,
                              int64_t capacity, int64_t* length, va_list args) noexcept {
    if (!format || !buffer || !length || capacity < 0) return kHostStatusInvalid;
    return guarded([&] {
      return copy_wide(format_with(format, args), buffer, capacity, length) ? 0u
                                                                            : kHostStatusTruncated;
    });
  }

  static uint32_t by_code(int32_t severity, uint32_t code, va_list args) noexcept {
    return guarded([&] {
      Deliver(severity, code, catalogue_with(code, args));
      return 0u;
    });
  }

  static constexpr HostMessageOps kOps = {print, format, wide_format, by_code};

 private:
  template <class F>
  static uint32_t guarded(F f) noexcept {
    try {
      return f();
    } catch (...) {
      return kHostStatusInvalid;
    }
  }
};

}  // namespace luma::host
