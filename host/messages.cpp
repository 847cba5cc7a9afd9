// The reference host's message object: each line formatted through the
// catalogue and the formatter (host/message_service.h, which the
// standalone services share), kept for tests to read back, and printed to
// standard error when the host echoes. Without the object (as a host may
// run) the module's messages go nowhere.
#include <cstdio>

#include "host/catalogue.h"
#include "host/message_service.h"
#include "host/reference_host.h"
#include "host/reference_host_state.h"
#include "host/text_format.h"

namespace luma::host {

void Messages::issue(const Echo& echo, int severity, uint32_t code, const std::u16string& text) {
  Message m{severity, code, severity_prefix(severity) + to_utf8(text)};
  if (echo.on && (!echo.filter || echo.filter(severity, false)))
    std::fprintf(stderr, "%s\n", m.text.c_str());
  issued.push_back(std::move(m));
}

namespace {

void deliver(int32_t severity, uint32_t code, const std::u16string& text) {
  HostState& h = active();
  auto hold = h.hold();
  h.messages.issue(h.echo, severity, code, text);
}

}  // namespace

const HostMessageOps kMessageOps = MessageService<deliver>::kOps;

const std::vector<Message>& ReferenceHost::messages() const { return impl_->messages.issued; }
std::vector<uint32_t> ReferenceHost::message_codes() const {
  std::vector<uint32_t> codes;
  for (const Message& m : impl_->messages.issued) codes.push_back(m.code);
  return codes;
}
void ReferenceHost::clear_messages() { impl_->messages.issued.clear(); }
void ReferenceHost::remove_message_object(bool removed) {
  impl_->messages.object_removed = removed;
  impl_->kernel.message = removed ? nullptr : &kMessageOps;
}

void ReferenceHost::set_echo(bool echo) { impl_->echo.on = echo; }
void ReferenceHost::set_echo_filter(std::function<bool(int, bool)> shown) {
  impl_->echo.filter = std::move(shown);
}

std::string ReferenceHost::catalogue_text(uint32_t code) {
  FormatArguments none;
  return to_utf8(catalogue_message(code, none));
}

}  // namespace luma::host
