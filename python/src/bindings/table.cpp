// lumashuf._lumashuf.table: the row-wise table shuffle of table/ for a
// table cut into parts that are read apart (lumashuf.dask): the head, the
// block summaries, the parts, and a part shuffled with the package's
// stream at the part's first uniform and surveyed in the same pass, the
// surveys merged and their plan. Everything a
// task returns pickles, so that it travels between processes; the long
// passes release the GIL.
#include <pybind11/stl.h>

#include <lumashuf/random.hpp>

#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <vector>

#include "bindings/bindings.h"
#include "table/parts.h"
#include "table/stream_rows.h"

namespace py = pybind11;

namespace lumashuf::python {
namespace {

namespace table = luma::table;

// The error set here is taken up by py::error_already_set, and pybind11 hands it back to Python as
// an OSError at the boundary. Both steps touch the interpreter, so a caller must hold the GIL
// again: the passes below call this after the block that released it has closed.
[[noreturn]] void raise_os_error(const std::string& error) {
  PyErr_SetString(PyExc_OSError, error.c_str());
  throw py::error_already_set();
}

// --- Pickling: each record as a tuple of its fields, the fields listed once
// --- (Fields<T>::of), both ways read from that list. A field that is a
// --- record, an optional, a C array or an enum nests as one.

template <class T>
struct Fields;
// The order in each of these lists is the layout of the pickle: to_python writes the fields by
// place and from_python reads them by the same place, with no names and no version between.
// Moving, adding or dropping a field changes the tuple, so the processes that exchange these
// records must run the same list.
template <>
struct Fields<table::Fault> {
  static constexpr auto of = std::make_tuple(&table::Fault::kind, &table::Fault::row, &table::Fault::line,
                                             &table::Fault::fields, &table::Fault::width,
                                             &table::Fault::problem);
};
template <>
struct Fields<table::Position> {
  static constexpr auto of = std::make_tuple(&table::Position::next_row, &table::Position::next_line,
                                             &table::Position::blank_row, &table::Position::blank_line,
                                             &table::Position::first_filled, &table::Position::fault);
};
template <>
struct Fields<table::BlockSummary> {
  static constexpr auto of = std::make_tuple(
      &table::BlockSummary::odd_quotes, &table::BlockSummary::line_breaks,
      &table::BlockSummary::record_starts, &table::BlockSummary::first_start,
      &table::BlockSummary::breaks_to_first);
};
template <>
struct Fields<table::TablePart> {
  static constexpr auto of =
      std::make_tuple(&table::TablePart::begin, &table::TablePart::end, &table::TablePart::start);
};
template <>
struct Fields<table::ShufflePlan> {
  static constexpr auto of = std::make_tuple(&table::ShufflePlan::width, &table::ShufflePlan::chosen,
                                             &table::ShufflePlan::numeric, &table::ShufflePlan::k);
};

// True where Fields has been specialised for T: the primary template is declared without a body,
// so naming its `of` fails for other types. A record without a list here falls through to the
// plain py::cast branch of the converters.
template <class T>
concept Record = requires { Fields<T>::of; };
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// Turns a value into plain Python objects by recursion on its type, so that a TablePart of bytes 0
// to 100 becomes (0, 100, (next_row, next_line, ...)). Records and optionals are taken apart here
// rather than left to py::cast, since types such as Position and Fault are not registered with
// pybind11 in bind_table. What is left at the end, numbers, strings and vectors of them, goes
// through pybind11's own casters.
template <class T>
py::object to_python(const T& value) {
  if constexpr (Record<T>) {
    // Each `field` is a pointer to a member, so value.*field reads that member, and the pack
    // expands in the order of the list.
    return std::apply([&](auto... field) { return py::object(py::make_tuple(to_python(value.*field)...)); },
                      Fields<T>::of);
  } else if constexpr (IsTuple<T>::value) {
    return std::apply([](const auto&... v) { return py::object(py::make_tuple(to_python(v)...)); }, value);
  } else if constexpr (IsOptional<T>::value) {
    // An empty optional is written as None, the mark from_python looks for; the content of a full
    // one must therefore not itself turn into None.
    return value ? to_python(*value) : py::none();
  } else if constexpr (std::is_array_v<T>) {
    py::tuple items(std::extent_v<T>);
    for (size_t i = 0; i < std::extent_v<T>; ++i) items[i] = to_python(value[i]);
    return items;
  } else if constexpr (std::is_enum_v<T>) {
    return py::int_(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return py::cast(value);
  }
}

// The inverse of to_python, filling `out` in place; the branches must stay paired with those
// above. A value that is no tuple where one is needed raises a cast error, and a tuple that is too
// short raises Python's IndexError when the missing place is read. Extra items at the end are not
// looked at.
template <class T>
void from_python(py::handle h, T& out) {
  if constexpr (Record<T>) {
    const auto t = h.cast<py::tuple>();
    size_t i = 0;
    // The fold over the comma operator runs left to right, which is what keeps i++ in step with
    // the fields.
    std::apply([&](auto... field) { (from_python(t[i++], out.*field), ...); }, Fields<T>::of);
  } else if constexpr (IsTuple<T>::value) {
    const auto t = h.cast<py::tuple>();
    size_t i = 0;
    std::apply([&](auto&... v) { (from_python(t[i++], v), ...); }, out);
  } else if constexpr (IsOptional<T>::value) {
    if (h.is_none()) {
      out.reset();
    } else {
      // emplace() makes a default content first and returns a reference to it, which the recursion
      // then fills, so the content's type needs a default constructor.
      from_python(h, out.emplace());
    }
  } else if constexpr (std::is_array_v<T>) {
    const auto t = h.cast<py::tuple>();
    for (size_t i = 0; i < std::extent_v<T>; ++i) from_python(t[i], out[i]);
  } else if constexpr (std::is_enum_v<T>) {
    // The number is taken as it stands, with no check that it is one of the enum's named values.
    out = static_cast<T>(h.cast<std::underlying_type_t<T>>());
  } else {
    out = h.cast<T>();
  }
}

// A survey is no plain record: its fields are what its constructor for a
// survey made elsewhere takes.
auto survey_fields(const table::Survey& s) {
  // make_tuple copies the values, so SurveyFields holds no references into the survey and can be
  // default-constructed before it is filled. The order is that of the constructor's arguments, on
  // which pickled_survey relies.
  return std::make_tuple(s.width(), s.chosen(), s.numeric(), s.position());
}
using SurveyFields = decltype(survey_fields(std::declval<const table::Survey&>()));

// The pair of functions pybind11 uses as __getstate__ and __setstate__. T is default-constructed
// and then filled, which is why Survey, rebuilt through its constructor, has a pair of its own.
template <class T>
auto pickled() {
  return py::pickle([](const T& value) { return to_python(value); },
                    [](const py::object& t) {
                      T value;
                      from_python(t, value);
                      return value;
                    });
}

auto pickled_survey() {
  return py::pickle([](const table::Survey& s) { return to_python(survey_fields(s)); },
                    [](const py::object& t) {
                      SurveyFields fields;
                      from_python(t, fields);
                      return std::make_from_tuple<table::Survey>(std::move(fields));
                    });
}

// --- The passes

std::optional<table::TableHead> read_head(const py::bytes& data, bool final, const std::string& input) {
  table::TableHead head;
  std::string error;
  // Three outcomes reach Python: a head, None when the bytes given may stop inside it (the caller
  // can ask again with more), and a ValueError with the reader's text. The string_view borrows the
  // bytes object's buffer, which the argument keeps alive for the call.
  switch (table::read_head(std::string_view(data), final, input, &head, &error)) {
    case table::HeadRead::done: return head;
    case table::HeadRead::more: return std::nullopt;
    case table::HeadRead::failed: break;
  }
  throw py::value_error(error);
}

std::vector<size_t> choose_columns(const std::vector<std::string>& names, const std::string& columns) {
  table::ColumnChoice choice = table::choose_columns(names, columns);
  if (!choice.error.empty()) throw py::value_error(choice.error);
  return choice.chosen;
}

table::BlockSummary summarize_range(int fd, uint64_t begin, uint64_t end) {
  table::BlockSummary summary;
  std::string error;
  // `done` and `error` live outside the block so that they outlast it: the GIL is taken back at
  // its closing brace, and the Python exception may be raised after that and not before.
  bool done;
  {
    py::gil_scoped_release released;
    done = table::summarize_range(fd, begin, end, &summary, &error);
  }
  if (!done) raise_os_error(error);
  return summary;
}

table::StreamOrigin origin_of(const std::string& method, uint64_t seed, uint64_t key) {
  // Each part is shuffled by a call of its own, perhaps in another process. An automatic seed
  // would be picked anew there, and the parts would no longer be pieces of one stream.
  if (seed == 0) throw py::value_error("a part's stream needs the seed in use, not 0 (automatic)");
  return {method, seed, key};
}

// The part's rows and the words they took, and with `classify` given its
// survey, made in the same pass (classifying the chosen columns unless
// classify is false). A fault the shuffle finds where no survey is made is
// the input's having changed since it was surveyed: it is said as that.
py::tuple shuffle_part(int fd, const table::TablePart& part, const table::ShufflePlan& plan,
                       const std::string& method, uint64_t seed, uint64_t key, uint64_t first_word,
                       std::optional<py::bytes> state, int out_fd, const std::string& input,
                       std::optional<bool> classify) {
  const table::StreamOrigin origin = origin_of(method, seed, key);
  std::optional<std::string> loaded;
  // The state is copied out of the Python bytes object while the GIL is still held, since the
  // block below must not touch Python objects.
  if (state) loaded = std::string(*state);
  std::optional<table::Survey> survey;
  // The survey starts at the part's own position, so the rows and lines it reports count from the
  // start of the table and not from the start of the part.
  if (classify) survey.emplace(plan.width, plan.chosen, *classify, part.start);
  table::StreamPartShuffle shuffled;
  std::string error;
  bool done;
  {
    py::gil_scoped_release released;
    // A state, when given, decides where the stream stands, and first_word is then not read;
    // without one the stream is brought to first_word from its origin.
    Stream stream = loaded ? table::part_stream(origin, std::as_bytes(std::span(*loaded)))
                           : table::part_stream(origin, first_word);
    done = table::shuffle_part_with_stream(fd, part, plan, stream, out_fd, &shuffled, &error,
                                           survey ? &*survey : nullptr);
  }
  if (!done) raise_os_error(error);
  // A fault that the survey also holds is no error here: it travels back in the survey, is merged
  // with the others and is told through fault_message. Only a fault the survey does not have, or
  // one found with no survey made, raises.
  if (shuffled.fault && !(survey && survey->fault()))
    throw py::value_error(input + " changed while it was read: " + shuffled.fault->message(input));
  py::object surveyed = py::none();
  // The survey is moved from here on, so this has to follow the check of its fault above.
  if (survey) surveyed = py::cast(std::move(*survey));
  return py::make_tuple(shuffled.rows, shuffled.words, surveyed);
}

std::vector<py::bytes> states_at(const std::string& method, uint64_t seed, uint64_t key,
                                 const std::vector<uint64_t>& first_words) {
  const table::StreamOrigin origin = origin_of(method, seed, key);
  // The states are gathered as plain byte vectors first, because making a py::bytes needs the GIL;
  // the loop after the block copies them over.
  std::vector<std::vector<std::byte>> states;
  {
    py::gil_scoped_release released;
    states = table::states_at(origin, first_words);
  }
  std::vector<py::bytes> out;
  for (const auto& s : states) out.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
  return out;
}

}  // namespace

// Each class is registered before the functions that take or return it, so that pybind11 can write
// its Python name in their signatures. A new binding should keep to that order.
void bind_table(py::module_& m) {
  py::module_ t = m.def_submodule("table", "The row-wise table shuffle in parts; see lumashuf.dask.");

  // Head is the one class here without pickling: it serves the process that read it, which passes
  // it on to cut_parts. A task that must return one would need a Fields list for it first.
  py::class_<table::TableHead>(t, "Head", "A table's byte-order mark and header record.")
      .def_property_readonly("size", &table::TableHead::size)
      .def_property_readonly("names", [](const table::TableHead& h) {
        return table::column_names(h.text, h.fields);
      });
  t.def("read_head", &read_head, py::arg("data"), py::arg("final"), py::arg("input"),
        "The head at the start of a table's first bytes; None when it may go on past them.");
  t.def("choose_columns", &choose_columns, py::arg("names"), py::arg("columns"),
        "The places in the header of the columns named as one CSV record.");
  t.def("k_error", &table::k_error, py::arg("k"), py::arg("chosen"));

  py::class_<table::BlockSummary>(t, "Summary", "A block's summary: its quotes, lines and record starts.")
      .def(pickled<table::BlockSummary>());
  t.def("summarize_range", &summarize_range, py::arg("fd"), py::arg("begin"), py::arg("end"));

  // `row` and `line` are read from the position the part starts at, so they are the numbers its
  // first row will take.
  py::class_<table::TablePart>(t, "Part", "A part of a table file: its bytes and first row and line.")
      .def_property_readonly("begin", [](const table::TablePart& p) { return p.begin; })
      .def_property_readonly("end", [](const table::TablePart& p) { return p.end; })
      .def_property_readonly("row", [](const table::TablePart& p) { return p.start.next_row; })
      .def_property_readonly("line", [](const table::TablePart& p) { return p.start.next_line; })
      .def("__repr__", [](const table::TablePart& p) {
        return "Part(" + std::to_string(p.begin) + ".." + std::to_string(p.end) + ", row " +
               std::to_string(p.start.next_row) + ")";
      })
      .def(pickled<table::TablePart>());
  t.def("cut_parts",
        [](const std::vector<table::BlockSummary>& blocks, uint64_t block_size, uint64_t size,
           const table::TableHead& head) { return table::cut_parts(blocks, block_size, size, head); },
        py::arg("summaries"), py::arg("block_size"), py::arg("size"), py::arg("head"));

  py::class_<table::ShufflePlan>(t, "Plan", "The columns a shuffle permutes, and how.")
      .def_property_readonly("uniforms_per_row", &table::uniforms_per_row)
      .def("kinds_error", [](const table::ShufflePlan& p, const std::vector<std::string>& names) {
        return table::kinds_error(names, p);
      })
      .def(pickled<table::ShufflePlan>());

  py::class_<table::Survey>(t, "Survey", "What a survey of the rows found, merged in order.")
      .def("merge", &table::Survey::merge, py::arg("later"))
      .def("fault_message",
           [](const table::Survey& s, const std::string& input) -> std::optional<std::string> {
             if (!s.fault()) return std::nullopt;
             return s.fault()->message(input);
           })
      .def("plan", &table::Survey::plan, py::arg("k"))
      .def(pickled_survey());
  // The survey made here is fed no rows and told not to classify, so the plan follows from the
  // width, the chosen columns and k alone. None for k arrives as an empty optional.
  t.def("unsurveyed_plan",
        [](size_t width, std::vector<size_t> chosen, std::optional<double> k) {
          return table::Survey(width, std::move(chosen), false).plan(k);
        },
        py::arg("width"), py::arg("chosen"), py::arg("k"),
        "The plan a shuffle runs on before its surveys are in: the classes of columns are "
        "theirs to say, and the permutation does not depend on them.");

  t.def("uniforms_before", &table::uniforms_before, py::arg("part"), py::arg("plan"));
  t.def("advances_word_by_word", &table::advances_word_by_word, py::arg("method"));
  t.def("states_at", &states_at, py::arg("method"), py::arg("seed"), py::arg("key"),
        py::arg("first_words"));
  // No argument has a default: `state` and `classify` may be None, but the caller must say so.
  t.def("shuffle_part", &shuffle_part, py::arg("fd"), py::arg("part"), py::arg("plan"),
        py::arg("method"), py::arg("seed"), py::arg("key"), py::arg("first_word"), py::arg("state"),
        py::arg("out_fd"), py::arg("input"), py::arg("classify"));
}

}  // namespace lumashuf::python
