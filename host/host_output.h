// What the reference host keeps of the module's output for its callers to
// read back: the lines issued through the message object and those
// written to the log.
#pragma once

#include <cstdint>
#include <string>

namespace luma::host {

// One line issued through the kernel's message object.
struct Message {
  int severity;       // as passed by the module (0 for dump lines)
  uint32_t code;      // catalogue code, or 0 for message print
  std::string text;   // formatted, with its "ERROR: " etc. prefix
};

// One line written to the log.
struct LogLine {
  int message_class;  // set by the directive before the write, -1 without one
  std::string text;
};

}  // namespace luma::host
