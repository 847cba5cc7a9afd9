// lumashuf._lumashuf: the C++ package's streams, permutations and method
// list for the Python package, which wraps them (src/lumashuf/).
#include "bindings/bindings.h"

PYBIND11_MODULE(_lumashuf, m) {
  m.doc() = "The lumashuf C++ library's streams and permutations; use the lumashuf package.";
  lumashuf::python::bind_errors(m);
  lumashuf::python::bind_methods(m);
  lumashuf::python::bind_stream(m);
  lumashuf::python::bind_permutations(m);
  lumashuf::python::bind_table(m);
}
