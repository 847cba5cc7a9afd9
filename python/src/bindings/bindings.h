// What the binding files of lumashuf._lumashuf share: each binds one
// concept into the module, and module.cpp calls them in order.
#pragma once

#include <pybind11/pybind11.h>

namespace lumashuf::python {

void bind_errors(pybind11::module_& m);        // errors.cpp: statuses as exceptions
void bind_methods(pybind11::module_& m);       // methods.cpp: methods()
void bind_stream(pybind11::module_& m);        // stream.cpp: the stream behind BitGenerator
void bind_permutations(pybind11::module_& m);  // permute.cpp: randperm, randperk
void bind_table(pybind11::module_& m);         // table.cpp: the table shuffle in parts

}  // namespace lumashuf::python
