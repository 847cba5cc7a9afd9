// lumahost draw: values drawn from a random stream of the module's library,
// reached directly (the library's code is linked into this command and bound
// to the same reference host the loaded module uses), one a line, through
// any slot, for looking at a method's values.
#include <cstdio>
#include <optional>
#include <string>

#include "hxnr/descriptor.h"
#include "hxnr/stream.h"
#include "tools/numbers.h"
#include "tools/parallel_streams.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// The slots a user can draw from, by their descriptor names.
struct SlotChoice {
  enum class Kind { word32, word64, real } kind;
  hxnrNext32Slot next32 = nullptr;
  hxnrNext64Slot next64 = nullptr;
  hxnrUniformSlot real = nullptr;
  bool filled() const { return next32 || next64 || real; }
};

std::optional<SlotChoice> find_slot(const hxnrStream& s, const std::string& name) {
  const hxnrDescriptor& d = *s.descriptor;
  using K = SlotChoice::Kind;
  if (name == "uniform") return SlotChoice{K::real, nullptr, nullptr, s.uniform};
  if (name == "next32") return SlotChoice{K::word32, d.next32, nullptr, nullptr};
  if (name == "next64") return SlotChoice{K::word64, nullptr, d.next64, nullptr};
  // `uniform` is the stream's; the descriptor's slot of that name is
  // reached as descriptor_uniform.
  const std::string slot_name = name == "descriptor_uniform" ? "uniform" : name;
  if (const hxnr::UniformSlotName* row = hxnr::find_uniform_slot(slot_name.c_str()))
    return SlotChoice{K::real, nullptr, nullptr, d.*row->slot};
  return std::nullopt;
}

struct DrawOptions {
  StreamOptions stream;
  uint64_t count = 10;
  std::string slot = "uniform";
};

Subcommand draw_command(
    "draw", "Print values drawn from a random stream", [](CLI::App& sub) -> Action {
      auto options = std::make_shared<DrawOptions>();
      options->stream.declare(sub);
      sub.add_option("--count", options->count, "How many values (default 10)")
          ->transform(any_whole_number<uint64_t>());
      sub.add_option("--slot", options->slot,
                     "uniform (the stream's), next32, next64, or a conversion slot name");
      declare_skip(sub, options->stream.position);
      sub.footer(kSplitWarning);
      set_examples(sub, {"lumahost draw --method MT2002 --seed 5489 --slot next32 --count 5",
                         "lumahost draw --method FRY4X64 --seed 1 --key 7 --counter 3 --slot "
                         "u53_closed_open",
                         "lumahost draw --method MT32 --seed 7 --slot next32 --count 3 --skip "
                         "1000000000"});
      return [options](Session& session) -> int {
        StreamSetup setup = make_stream(session, options->stream);
        if (!setup.stream) return setup.exit_status;
        hxnrStream& s = *setup.stream;
        auto choice = find_slot(s, options->slot);
        if (!choice) return usage_error("--slot: no such slot: " + options->slot);
        if (!choice->filled())
          return usage_error("--slot: method " + std::string(s.descriptor->name) +
                             " does not provide " + options->slot);
        // A reader that stops early (draw ... | head) ends the output quietly;
        // any other failure to write is reported when the output is closed.
        for (uint64_t i = 0; i < options->count && !output_failed(); ++i) {
          switch (choice->kind) {
            case SlotChoice::Kind::word32:
              std::printf("%u\n", static_cast<unsigned>(choice->next32(s.state)));
              break;
            case SlotChoice::Kind::word64:
              std::printf("%llu\n",
                                    static_cast<unsigned long long>(choice->next64(s.state)));
              break;
            case SlotChoice::Kind::real:
              std::printf("%.17g\n", choice->real(s.state));
              break;
          }
        }
        return 0;
      };
    });

}  // namespace
}  // namespace luma::tool
