// The reference host's log: directives that class the next line, lines
// written, and notices (the seed notice in its own words), all kept for
// tests to read back and printed to standard error when the host echoes.
#include <cstdio>

#include "host/reference_host.h"
#include "host/reference_host_state.h"

namespace luma::host {
namespace {

constexpr int32_t kSeedNotice = 28;
constexpr int kNoteSeverity = 2;  // what the log's notices are

}  // namespace

void Log::write(const Echo& echo, std::string line, bool notice) {
  if (echo.on && (!notice || !echo.filter || echo.filter(kNoteSeverity, true)))
    std::fprintf(stderr, "%s\n", line.c_str());
  text += line;
  text += '\n';
  lines.push_back({pending_class, std::move(line)});
  pending_class = -1;
}

namespace {

void log_mode(void*, int32_t) {}

void log_directive(const char*, int32_t message_class) {
  HostState& h = active();
  auto hold = h.hold();
  h.log.pending_class = message_class;
}

void log_write(HostTaskContext*, const char* text, int64_t length) {
  HostState& h = active();
  auto hold = h.hold();
  if (!text || length < 0) length = 0;
  h.log.write(h.echo, std::string(text ? text : "", static_cast<size_t>(length)));
}

void log_notice(void*, int32_t notice, int32_t) {
  HostState& h = active();
  auto hold = h.hold();
  ++h.log.notices;
  if (notice == kSeedNotice) {
    h.log.write(h.echo, "NOTE: The random-number seed was taken from the RNGSEED system option.",
                true);
  } else {
    h.log.write(h.echo, "NOTE: Notice " + std::to_string(notice) + ".", true);
  }
}

}  // namespace

const HostLogOps kLogOps = {log_mode, log_directive, log_write, log_notice};

const std::string& ReferenceHost::log() const { return impl_->log.text; }
int ReferenceHost::notices() const { return impl_->log.notices; }
const std::vector<ReferenceHost::LogLine>& ReferenceHost::log_lines() const {
  return impl_->log.lines;
}
void ReferenceHost::clear_log() {
  impl_->log.text.clear();
  impl_->log.lines.clear();
  impl_->log.notices = 0;
}

}  // namespace luma::host
