// lumashuf.methods(): every method once, as the C++ package lists it.
#include <pybind11/stl.h>

#include <lumashuf/random.hpp>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace lumashuf::python {

// No constructor is bound, so Python gets a MethodInfo only from a bound call that returns one,
// and its attributes cannot be assigned. The class is registered before the function below so that
// the signature pybind11 writes into that function's help text shows the Python name and not the
// C++ one.
void bind_methods(py::module_& m) {
  py::class_<MethodInfo>(m, "MethodInfo", "A method: its names, what it takes and what it is.")
      .def_readonly("name", &MethodInfo::name, "the canonical name")
      .def_readonly("aliases", &MethodInfo::aliases, "the other names that select it")
      .def_readonly("description", &MethodInfo::description)
      .def_readonly("seed_bits", &MethodInfo::seed_bits, "64, 32, 31, or 0: takes no seed")
      .def_readonly("flags", &MethodInfo::flags, "the descriptor's property bits")
      .def_readonly("max_seed", &MethodInfo::max_seed)
      .def_readonly("max_key", &MethodInfo::max_key, "0: takes no key")
      .def_readonly("state_bytes", &MethodInfo::state_bytes, "the loadable state's bytes")
      .def_readonly("working_bytes", &MethodInfo::working_bytes, "the whole working state's")
      .def_readonly("available", &MethodInfo::available, "whether this processor runs it")
      .def_property_readonly("deterministic", &MethodInfo::deterministic,
                             "whether a seed repeats its sequence")
      .def_property_readonly("takes_seed", &MethodInfo::takes_seed)
      .def_property_readonly("takes_key", &MethodInfo::takes_key)
      .def("__repr__", [](const MethodInfo& i) {
        // The colon appears only with a description: a name X alone gives <lumashuf.MethodInfo X>,
        // with the text T it gives <lumashuf.MethodInfo X: T>.
        return "<lumashuf.MethodInfo " + i.name + (i.description.empty() ? "" : ": ") +
               i.description + ">";
      });
  // The name is found in the enclosing lumashuf namespace; an overload of it would make this
  // address ambiguous.
  m.def("methods", &methods, "Every method once, with all its names.");
}

}  // namespace lumashuf::python
