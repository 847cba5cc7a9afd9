// lumahost randperm: CALL RANDPERM on values from the command line or from
// standard input, printed in their new order.
#include <memory>
#include <string>

#include "tools/routine_values.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

Subcommand randperm_command("randperm", "CALL RANDPERM on the given values", [](CLI::App& sub) {
  auto o = std::make_shared<ValueOptions>();
  declare_value_options(sub, *o);
  sub.add_option("VALUE", o->values, "Values to permute (default: standard input, one a line)");
  set_examples(sub, {"lumahost randperm --seed 12345 --show-vars 1 2 3 4 5 6 7 8 9 10",
                     "lumahost randperm --seq 1000000 --quiet --lines > order.txt",
                     "printf 'arm A\\narm B\\narm C\\n' | lumahost randperm --lines"});
  return Action([o](Session& session) { return run_values(session, "RANDPERM", *o, std::nullopt); });
});

}  // namespace
}  // namespace luma::tool
