// lumahost info: what the module hands the host at load — the version
// record's texts, the image-information block, the module record and the
// four routine registrations.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/tool.h"

namespace luma::tool {
namespace {

// The length stops at the first null byte or at width, so text that fills its field to the last
// byte, with no terminator, is still read within bounds.
std::string field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

int show_info(Session& session) {
  const host::LoadedModule& m = session.module;
  const ImageInformation* image = m.image();
  const ModuleRecord* record = m.module_record();
  std::printf("module:       %s\n", field(record->name, sizeof record->name).c_str());
  std::printf("image key:    %s\n", field(image->key, sizeof image->key).c_str());
  std::printf("release:      %s\n", field(image->release, sizeof image->release).c_str());
  std::printf("build:        %s\n", field(image->build_id, sizeof image->build_id).c_str());
  std::printf("build date:   %s\n", field(image->build_date, sizeof image->build_date).c_str());
  std::printf("list version: %s\n", field(image->list_version, sizeof image->list_version).c_str());
  // Unlike the fields above, this is followed as a pointer to terminated text, and a null pointer
  // prints as an empty notice.
  std::printf("legal notice: %s\n", image->legal_notice ? image->legal_notice : "");
  std::printf("build words:  0x%08X 0x%08X\n", record->build_word1, record->build_word2);
  std::printf("version record:\n");
  const auto& texts = m.version_texts();
  for (size_t slot = 0; slot < texts.size(); ++slot) {
    // Slot 3 is shown as the number from build_time() instead of its text. Slots 0 to 2 and 4 to
    // 16 are quoted, so empty ones stay visible; higher slots print nothing.
    if (slot == 3) {
      std::printf("  %2zu: %llu (build time)\n", slot, static_cast<unsigned long long>(m.build_time()));
    } else if (slot <= 16) {
      std::printf("  %2zu: \"%s\"\n", slot, texts[slot].c_str());
    }
  }
  std::printf("registrations:\n");
  for (const host::Registration& r : m.registrations()) {
    // Codes 33 to 126 are the visible ASCII characters. 67 prints as C, while 0, a space or a
    // control code becomes a question mark, which keeps the line readable.
    const char letter = r.argument_type > 32 && r.argument_type < 127 ? static_cast<char>(r.argument_type) : '?';
    std::printf("  %-8s least %d  type %c  flags 0x%08X  limit 0x%08X\n", r.name.c_str(),
                r.least_arguments, letter, r.flags, r.limit_word);
  }
  return 0;
}

// There are no options to keep alive between parsing and running, so the plain function itself is
// the action.
Subcommand info_command("info", "Show the module's records and registrations", [](CLI::App& sub) -> Action {
  set_examples(sub, {"lumahost info"});
  return show_info;
});

}  // namespace
}  // namespace luma::tool
