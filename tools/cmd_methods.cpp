// lumahost methods: every accepted method name with what it installs, read
// from the one list of methods.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "hxnr/descriptor.h"
#include "hxnr/methods.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

std::string hex64(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

// The lines of a note, at most kNoteWidth columns wide, each after `indent`
// columns (the first after the method's name).
constexpr int kNoteWidth = 78;

void print_wrapped(const char* first, int indent, const char* text) {
  std::printf("  %-*s", indent - 2, first);
  int column = indent;
  const char* word = text;
  while (*word) {
    const char* end = std::strchr(word, ' ');
    const int length = end ? static_cast<int>(end - word) : static_cast<int>(std::strlen(word));
    if (column > indent && column + 1 + length > kNoteWidth) {
      std::printf("\n%*s", indent, "");
      column = indent;
    } else if (column > indent) {
      std::putchar(' ');
      ++column;
    }
    std::printf("%.*s", length, word);
    column += length;
    word += length;
    while (*word == ' ') ++word;
  }
  std::printf(".\n");
}

// Each method's record says whether it is for new work, and if not why and
// what to use instead.
void print_not_for_new_work() {
  int indent = 0;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    if (method.not_for_new_work)
      indent = std::max(indent, static_cast<int>(std::strlen(method.name())) + 4);
  });
  if (indent == 0) return;
  std::printf("\nNot for new work:\n");
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    if (method.not_for_new_work) print_wrapped(method.name(), indent, method.not_for_new_work);
  });
}

Subcommand methods_command(
    "methods", "List every accepted method name and what it installs", [](CLI::App& sub) -> Action {
      set_examples(sub, {"lumahost methods"});
      return [](Session& session) -> int {
        bind_library(session);
        // Columns as wide as the longest name needs, never narrower than these.
        int name_width = 14, method_width = 10;
        hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry& method) {
          name_width = std::max(name_width, static_cast<int>(std::strlen(name)));
          method_width = std::max(method_width, static_cast<int>(std::strlen(method.name())));
        });
        std::printf("%-*s %-*s %4s %-8s %-20s %-20s %11s %10s  %s\n", name_width, "NAME",
                    method_width, "METHOD", "SEED", "FLAGS", "MAX_SEED", "MAX_KEY", "STATE_BYTES",
                    "STATE_SIZE", "DESCRIPTION");
        hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry& method) {
          hxnrDescriptor d{};
          method.initializer(&d);
          const long long size = d.state_size ? static_cast<long long>(d.state_size()) : 0;
          std::printf("%-*s %-*s %4d 0x%04X   %-20s %-20s %11llu %10lld  %s\n", name_width, name,
                      method_width, d.name, d.seed_bits, d.flags, hex64(d.max_seed).c_str(),
                      hex64(d.max_key).c_str(), static_cast<unsigned long long>(d.state_bytes),
                      size, d.description[0] ? d.description : "(none)");  // RANUNI has none
        });
        print_not_for_new_work();
        return 0;
      };
    });

}  // namespace
}  // namespace luma::tool
