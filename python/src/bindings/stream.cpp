// lumashuf._lumashuf.Stream: a stream of one method, its draws filled into
// new numpy arrays through the library's bulk forms (the GIL released for
// long runs), its jump ahead, its children, numpy's bitgen_t record as the
// capsule "BitGenerator", and the whole stream as bytes (save, restore).
// lumashuf.BitGenerator (bit_generator.py) is the public face; it holds the
// lock that keeps threads from sharing a stream.
#include "bindings/stream.h"

#include <pybind11/numpy.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace lumashuf::python {

// numpy's Generator calls these through the record: next_uint64 and
// next_raw are the method's 64-bit words, next_uint32 its 32-bit words and
// next_double the stream's uniform, the one the routines draw.
BitStream::BitStream(Stream made) : stream(std::move(made)) {
  const NativeDraws draws = stream.native();
  bitgen.state = draws.state;
  bitgen.next_uint64 = draws.next64;
  bitgen.next_uint32 = draws.next32;
  bitgen.next_double = draws.uniform;
  bitgen.next_raw = draws.next64;
}

namespace {

// Below this many values a fill keeps the GIL: releasing it costs more.
constexpr py::ssize_t kReleaseAtValues = 1 << 14;

template <class Value>
py::array_t<Value> fill(BitStream& b, py::ssize_t count) {
  if (count < 0) throw py::value_error("a count of " + std::to_string(count) + " values");
  py::array_t<Value> out(count);
  const std::span<Value> values(out.mutable_data(), static_cast<std::size_t>(count));
  std::optional<py::gil_scoped_release> released;
  if (count >= kReleaseAtValues) released.emplace();
  b.stream.fill(values);
  return out;
}

// A jump costs microseconds for most methods, milliseconds for the twisters
// and n steps for XOR128 and MH3: the GIL is released for all of them.
void advance(BitStream& b, std::uint64_t words) {
  py::gil_scoped_release released;
  b.stream.advance(words);
}

// The children of the stream as it was made (lumashuf::Stream::children),
// each a stream of its own for a BitGenerator to take. The twisters' jumps
// take milliseconds: the GIL is released while they are made.
py::list children(const BitStream& b, std::uint64_t first, std::size_t n) {
  std::vector<Stream> made;
  {
    py::gil_scoped_release released;
    made = b.stream.children(first, n);
  }
  py::list out;
  for (Stream& child : made) out.append(py::cast(std::make_unique<BitStream>(std::move(child))));
  return out;
}

// The next n children (lumashuf::Stream::spawn), numbered on from those the
// stream gave before; a child refuses.
py::list spawn(BitStream& b, std::size_t n) {
  std::vector<Stream> made;
  {
    py::gil_scoped_release released;
    made = b.stream.spawn(n);
  }
  py::list out;
  for (Stream& child : made) out.append(py::cast(std::make_unique<BitStream>(std::move(child))));
  return out;
}

// The whole stream as bytes (lumashuf::Stream::save), the stream made again
// from them (Stream::restore), and this stream put where they say in its own
// memory (Stream::restore_in_place), so that the capsule's record, which a
// numpy Generator has copied, still points at its state. Both refuse bytes
// save did not make.
py::bytes save(const BitStream& b) {
  const std::vector<std::byte> bytes = b.stream.save();
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::span<const std::byte> bytes_of(const py::bytes& bytes) {
  const std::string_view given = bytes;
  return std::as_bytes(std::span(given.data(), given.size()));
}

std::unique_ptr<BitStream> restore(const py::bytes& bytes) {
  return std::make_unique<BitStream>(Stream::restore(bytes_of(bytes)));
}

void restore_in_place(BitStream& b, const py::bytes& bytes) {
  b.stream.restore_in_place(bytes_of(bytes));
}

// The capsule holds a reference to the stream, so that the record it points
// at lives as long as the capsule does.
py::object capsule(py::object self) {
  BitStream& b = self.cast<BitStream&>();
  PyObject* made = PyCapsule_New(&b.bitgen, "BitGenerator", [](PyObject* c) {
    Py_XDECREF(static_cast<PyObject*>(PyCapsule_GetContext(c)));
  });
  if (!made) throw py::error_already_set();
  py::object result = py::reinterpret_steal<py::object>(made);
  if (PyCapsule_SetContext(made, self.inc_ref().ptr()) != 0) {
    self.dec_ref();
    throw py::error_already_set();
  }
  return result;
}

}  // namespace

void bind_stream(py::module_& m) {
  py::class_<BitStream>(m, "Stream", "A stream of one method; see lumashuf.BitGenerator.")
      .def(py::init([](const std::string& method, std::uint64_t seed, std::uint64_t key,
                       std::uint64_t counter) {
             return std::make_unique<BitStream>(Stream(method, seed, key, counter));
           }),
           py::arg("method"), py::arg("seed") = 0, py::arg("key") = 0, py::arg("counter") = 0)
      .def("next32", &fill<std::uint32_t>, py::arg("count"))
      .def("next64", &fill<std::uint64_t>, py::arg("count"))
      .def("uniform", &fill<double>, py::arg("count"))
      .def_property_readonly("method", [](const BitStream& b) { return b.stream.method(); })
      .def_property_readonly("description",
                             [](const BitStream& b) { return b.stream.description(); })
      .def_property_readonly("seed", [](const BitStream& b) { return b.stream.seed(); })
      .def_property_readonly("end_value", [](const BitStream& b) { return b.stream.end_value(); })
      .def_property_readonly("key", [](const BitStream& b) { return b.stream.key(); })
      .def_property_readonly("counter", [](const BitStream& b) { return b.stream.counter(); })
      .def_property_readonly("info", [](const BitStream& b) { return b.stream.info(); })
      .def("capsule", &capsule)
      .def("advance", &advance, py::arg("words"))
      .def("children", &children, py::arg("first"), py::arg("n"))
      .def("spawn", &spawn, py::arg("n"))
      .def_property_readonly("children_given",
                             [](const BitStream& b) { return b.stream.children_given(); })
      .def_property_readonly("child_number",
                             [](const BitStream& b) { return b.stream.child_number(); })
      .def("save", &save)
      .def_static("restore", &restore, py::arg("data"))
      .def("restore_in_place", &restore_in_place, py::arg("data"));
}

}  // namespace lumashuf::python
