// The stream a lumahost subcommand draws from: the options that describe it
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

  void declare(CLI::App& sub);
};

struct StreamSetup {
  hxnrStream* stream = nullptr;
  int exit_status = 0;  // non-zero: a usage error was reported
};

// The library's code in this command keeps its own view of the host; it
// must see the very environment the loaded module was given.
void bind_library(Session& session);

// Makes a stream block, sets every field the user gave and initializes it
// once, so that the requested method is the first and only one installed.
// `method_text` must outlive the initialization. Problems are reported on
// standard error.
StreamSetup make_stream(Session& session, const StreamOptions& options, std::string& method_text);

}  // namespace luma::tool
