// The one place where the library's errors become Python's: every refusal
// of the C++ package (lumashuf::Error) is lumashuf.Error (a ValueError)
// carrying the status and the library's precise reason, except a method
// this processor cannot run (RDRAND without the instruction, or an
// instruction that stopped giving numbers), which is
// lumashuf.UnavailableError (a RuntimeError); any other std::invalid_argument
// is a ValueError with its message. Running out of memory is MemoryError,
// as pybind11 makes it.
#include <lumashuf/random.hpp>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace lumashuf::python {
namespace {

// Made once with the module and kept for the life of the interpreter.
PyObject* error_type = nullptr;
PyObject* unavailable_type = nullptr;

PyObject* new_type(py::module_& m, const char* name, const char* doc, PyObject* base) {
  const std::string qualified = "lumashuf." + std::string(name);
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (!type) throw py::error_already_set();
  m.attr(name) = py::handle(type);
  return type;
}

void raise_status(const Error& e) {
  PyObject* type = e.unavailable() ? unavailable_type : error_type;
  py::object exception = py::reinterpret_borrow<py::object>(type)(e.what());
  exception.attr("status") = e.status();
  PyErr_SetObject(type, exception.ptr());
}

}  // namespace

void bind_errors(py::module_& m) {
  error_type = new_type(m, "Error",
                        "A status of the lumashuf library: bad input to it. `status` is the "
                        "library's status code, the message its text.",
                        PyExc_ValueError);
  PyObject* bases = PyTuple_Pack(2, error_type, PyExc_RuntimeError);
  if (!bases) throw py::error_already_set();
  unavailable_type = new_type(m, "UnavailableError",
                              "The method cannot run on this processor (RDRAND without the "
                              "instruction, or one that stopped giving numbers). Also a "
                              "RuntimeError.",
                              bases);
  Py_DECREF(bases);
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const Error& e) {
      raise_status(e);
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
}

}  // namespace lumashuf::python
