// randperm and randperk of a 1-D numpy array of any dtype or of a Python
// list, in place, through the C++ package's permutations, which run the
// routines' own shuffle loop: an array's items and a list's item pointers
// are fixed-width records, moved where they lie. Everything that can be
// refused is refused before the first exchange, so that an error leaves the
// values as they were.
#include <pybind11/numpy.h>

#include <lumashuf/random.hpp>

#include <optional>
#include <string>

#include "bindings/bindings.h"
#include "bindings/stream.h"

namespace py = pybind11;

namespace lumashuf::python {
namespace {

// Below this many values a permutation keeps the GIL.
constexpr std::size_t kReleaseAtValues = 1 << 14;

// RANDPERM when k is empty, else RANDPERK of k.
void permute(Records records, std::optional<std::size_t> k, Stream& s) {
  if (k)
    randperk(*k, records, s);
  else
    randperm(records, s);
}

std::string routine(std::optional<std::size_t> k) { return k ? "randperk" : "randperm"; }

// RANDPERK's k is refused before anything is touched.
void check_k(std::optional<std::size_t> k, std::size_t count) {
  if (k) detail::randperk_steps(*k, count);
}

void permute_array(py::array a, std::optional<std::size_t> k, BitStream& b) {
  if (a.ndim() != 1)
    throw py::type_error(routine(k) + " permutes a 1-D array; this one has " +
                         std::to_string(a.ndim()) + " dimensions");
  if (!a.writeable()) throw py::value_error(routine(k) + ": the array is read-only");
  const std::size_t count = static_cast<std::size_t>(a.shape(0));
  const std::size_t width = static_cast<std::size_t>(a.itemsize());
  check_k(k, count);
  if (count == 0) {
    permute(Records(nullptr, 0, width ? width : 1), k, b.stream);
    return;
  }
  if (width == 0) throw py::type_error(routine(k) + ": items of 0 bytes have no values to move");
  // A strided view is permuted in a contiguous copy, written back at once.
  const bool contiguous = a.strides(0) == static_cast<py::ssize_t>(width);
  py::array values = contiguous ? a : py::array(py::module_::import("numpy").attr(
                                          "ascontiguousarray")(a));
  const Records records(values.mutable_data(), count, width);
  // Object arrays hold references: the GIL stays while they move.
  if (count >= kReleaseAtValues && !py::bool_(a.dtype().attr("hasobject"))) {
    py::gil_scoped_release released;
    permute(records, k, b.stream);
  } else {
    permute(records, k, b.stream);
  }
  if (!contiguous) a[py::ellipsis()] = values;
}

// A list's items move as its array of object pointers; the GIL stays, so
// that no other thread changes the list meanwhile.
void permute_list(py::list list, std::optional<std::size_t> k, BitStream& b) {
  const std::size_t count = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  check_k(k, count);
  PyObject** items = reinterpret_cast<PyListObject*>(list.ptr())->ob_item;
  permute(Records(count ? items : nullptr, count, sizeof(PyObject*)), k, b.stream);
}

void permute_values(py::handle values, std::optional<std::size_t> k, BitStream& b) {
  if (py::isinstance<py::array>(values)) {
    permute_array(py::reinterpret_borrow<py::array>(values), k, b);
  } else if (PyList_Check(values.ptr())) {
    permute_list(py::reinterpret_borrow<py::list>(values), k, b);
  } else {
    throw py::type_error(routine(k) + " permutes a 1-D numpy array or a list in place, not " +
                         std::string(py::str(py::type::handle_of(values).attr("__name__"))));
  }
}

}  // namespace

void bind_permutations(py::module_& m) {
  m.def(
      "randperm", [](py::handle values, BitStream& b) { permute_values(values, std::nullopt, b); },
      py::arg("values"), py::arg("stream"));
  m.def(
      "randperk",
      [](std::int64_t k, py::handle values, BitStream& b) {
        // A k below 1 is the library's to refuse, as any other k out of range.
        permute_values(values, static_cast<std::size_t>(k < 0 ? 0 : k), b);
      },
      py::arg("k"), py::arg("values"), py::arg("stream"));
}

}  // namespace lumashuf::python
