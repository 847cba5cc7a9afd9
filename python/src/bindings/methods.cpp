// lumashuf.methods(), lumashuf.find_method() and lumashuf.default_method():
// every method once, with every fact its record gives, as the C++ package
// lists it.
#include <pybind11/stl.h>

#include <lumashuf/random.hpp>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace lumashuf::python {

// Runs once while the module is being made, before bind_stream, whose `info` property hands out
// the MethodInfo registered here. The order inside matters too: pybind11 writes each signature
// text at the moment of the def call, so ChildrenBy comes before the MethodInfo field that has its
// type, and MethodInfo before the functions that return it. Otherwise the docstrings would show
// raw C++ type names.
void bind_methods(py::module_& m) {
  // Without export_values() the names stay inside the type: Python writes ChildrenBy.jump, and the
  // module itself gains no `jump`.
  py::enum_<ChildrenBy>(m, "ChildrenBy", "How a method's generators give children (spawn).")
      .value("refused", ChildrenBy::refused, "none, for the reason children_refusal gives")
      .value("counter", ChildrenBy::counter, "child j: the same seed and key, the counter + j")
      .value("jump", ChildrenBy::jump, "child j: the same seed, the sequence 2^64 j words on");
  // There is no py::init, so Python code cannot construct one, and def_readonly gives no setters.
  // In the refusal texts and not_for_new_work the empty string is the good case, so a true value
  // in Python means an objection.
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
      .def_readonly("draws_can_fail", &MethodInfo::draws_can_fail,
                    "whether a draw can get no number (RDRAND)")
      .def_readonly("can_advance", &MethodInfo::can_advance, "whether advance() exists")
      .def_readonly("advance_steps", &MethodInfo::advance_steps,
                    "whether advance(n) steps n words, having no jump")
      .def_readonly("generator_refusal", &MethodInfo::generator_refusal,
                    "empty: numpy's Generator takes its words; else why not")
      .def_readonly("uniform_generator_refusal", &MethodInfo::uniform_generator_refusal,
                    "empty: a generator of variates built on its uniforms (R's) can draw from "
                    "it; else why not")
      .def_readonly("not_for_new_work", &MethodInfo::not_for_new_work,
                    "empty: for new work; else why not, and what to use instead")
      .def_readonly("children", &MethodInfo::children, "how its generators give children")
      .def_readonly("children_refusal", &MethodInfo::children_refusal,
                    "why a method that gives no children gives none")
      .def_readonly("key_limit", &MethodInfo::key_limit, "the largest key a generator takes")
      .def_readonly("counter_bits", &MethodInfo::counter_bits,
                    "how many low bits of a counter reach the state")
      .def_property_readonly("deterministic", &MethodInfo::deterministic,
                             "whether a seed repeats its sequence")
      .def_property_readonly("takes_seed", &MethodInfo::takes_seed)
      .def_property_readonly("takes_key", &MethodInfo::takes_key)
      .def("__repr__", [](const MethodInfo& i) {
        // The colon depends on the description: name "X" with "d" gives "<lumashuf.MethodInfo X:
        // d>", and with an empty description "<lumashuf.MethodInfo X>".
        return "<lumashuf.MethodInfo " + i.name + (i.description.empty() ? "" : ": ") +
               i.description + ">";
      });
  // The bare address compiles only while the C++ function has a single overload; a second one
  // would need a cast here, as in the two bindings below.
  m.def("methods", &methods, "Every method once, with all its names.");
  // An unknown name gives None and raises nothing, so callers must test the result before reading
  // a field.
  m.def("find_method", &find_method, py::arg("name"),
        "The MethodInfo of the method a name or alias selects (compared whole, without regard "
        "to case), or None.");
  // Bound as a function and not stored as a module attribute, so the library is asked at each
  // call, not once at import.
  m.def("default_method", &default_method,
        "The library's default method, used when neither a name nor the setting asks for one.");
}

}  // namespace lumashuf::python
