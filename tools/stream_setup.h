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

  void declare(CLI::App& sub);
};

struct StreamSetup {
  hxnrStream* stream = nullptr;
  int exit_status = 0;  // non-zero: a usage error or the stream's failure was reported
};

// The library's code in this command keeps its own view of the host; it
// must see the very environment the loaded module was given.
void bind_library(Session& session);

// Makes a stream block, sets every field the user gave and initializes it
// once, so that the requested method is the first and only one installed.
// `method_text` must outlive the initialization. What the method does not
// take (a seed, key or counter it would ignore or fold into another) is
// refused as a usage error; a stream that reports a failure (an unknown
// method, an invalid key) gives none, with exit status 1. A seed asked for
// that is not the seed in use is warned about, and an automatic seed is
// shown unless the options are quiet.
StreamSetup make_stream(Session& session, const StreamOptions& options, std::string& method_text);

// --skip: declared on a command that draws, and the stream moved that many
// native words on before anything is drawn. False, with the reason on
// standard error, when it cannot be.
void declare_skip(CLI::App& sub, uint64_t& skip);
bool skip_words(hxnrStream* s, uint64_t words);

}  // namespace luma::tool
