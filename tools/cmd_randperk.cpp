// lumahost randperk: CALL RANDPERK, K values chosen at random into the first
// places, on values from the command line or from standard input.
#include <memory>
#include <string>

#include "tools/routine_values.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

Subcommand randperk_command("randperk", "CALL RANDPERK: K values chosen at random into the first places",
                            [](CLI::App& sub) {
  auto o = std::make_shared<ValueOptions>();
  auto k = std::make_shared<std::string>();
  declare_value_options(sub, *o);
  sub.add_flag("--chosen", o->chosen, "Print only the K chosen values");
  sub.add_option("K", *k, "How many values to choose (1 to the number of values)")->required();
  sub.add_option("VALUE", o->values, "Values to choose from (default: standard input, one a line)");
  set_examples(sub, {"lumahost randperk --seed 7 2 A B C D E",
                     "lumahost randperk --chosen --lines 3 --seq 100"});
  return Action([o, k](Session& session) { return run_values(session, "RANDPERK", *o, *k); });
});

}  // namespace
}  // namespace luma::tool
