// The stream a lumahost command draws from: the options that describe it
// and its making, shared by draw, stream and startup-rank.
#pragma once

#include <cstdint>
#include <string>

#include "hxnr/stream.h"
#include "tools/tool.h"

namespace luma::tool {

// The options that describe a stream, shared by draw and stream.
struct StreamOptions {
  std::string method;
  uint64_t seed = 0;
  uint64_t key = 0;
  uint64_t counter = 0;
  std::string real_seed;
  std::string real_key;
  bool quiet = false;
  // A command that sets the seed itself (startup-rank) or the key or counter
  // of each of its streams (stream --keys) marks or names it here, so that
  // what is refused is said of the option the user gave.
  bool seed_from_command = false;
  std::string key_option = "--key";
  std::string counter_option = "--counter";
  // Native words the stream is moved on before its first draw, by the
  // commands that take --skip.
  uint64_t position = 0;
  std::string position_option = "--skip";

  void declare(CLI::App& sub);
};

struct StreamSetup {
  hxnrStream* stream = nullptr;
  int exit_status = 0;  // non-zero: a usage error or the stream's failure was reported
};

// The library's code in this command keeps its own view of the host; it
// must see the very environment the loaded module was given.
void bind_library(Session& session);

// Makes the stream the options ask for, through the library's request:
// the requested method is the first and only one installed, and it stands
// at the position asked for. What the method would ignore or fold into
// another value (a seed, key or counter) is refused as a usage error; what
// the library refuses with a status (an unknown method, an invalid key, a
// position it cannot reach) gives no stream, with exit status 1. A real
// seed that is not the seed in use is warned about, and an automatic seed
// is shown unless the options are quiet.
StreamSetup make_stream(Session& session, const StreamOptions& options);

// --skip, declared on a command that draws: the options' position.
void declare_skip(CLI::App& sub, uint64_t& skip);

}  // namespace luma::tool
