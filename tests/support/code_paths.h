// The module's code paths on this processor, each selected as a test can:
// the host hides the vector features, or the library keeps its paths
// narrower than the widest the processor has. Tests run a method on every
// path and require what the scalar path gives.
#pragma once

#include <vector>

#include "host/reference_host.h"
#include "hxnr/processor.h"
#include "module/module.h"

namespace luma::test {

struct CodePath {
  const char* name;
  bool hide_vectors;
  bool avx2_at_most;
};

// The scalar path first, then each vector path the processor has.
inline std::vector<CodePath> code_paths(luma::host::ReferenceHost& host) {
  host.hide_vector_features(false);
  lumashuf::start_module(host.env());
  const hxnr::ProcessorPaths found = hxnr::processor_paths();
  std::vector<CodePath> paths = {{"scalar path", true, false}};
  if (found.avx2 && found.avx512) paths.push_back({"AVX2 path", false, true});
  if (found.avx2) paths.push_back({found.avx512 ? "AVX-512 path" : "AVX2 path", false, false});
  return paths;
}

// Binds the host anew on the path; descriptors filled afterwards take it.
inline void select_path(luma::host::ReferenceHost& host, const CodePath& path) {
  host.hide_vector_features(path.hide_vectors);
  lumashuf::start_module(host.env());
  if (path.avx2_at_most) hxnr::narrow_processor_paths({true, true, false});
}

inline void restore_widest_path(luma::host::ReferenceHost& host) {
  host.hide_vector_features(false);
  lumashuf::start_module(host.env());
}

}  // namespace luma::test
