// lumashuf's row-wise shuffle of a CSV table, for a program that holds a
// stream of the library: chosen columns permuted within each row, one
// CALL RANDPERM (or RANDPERK) per row, every other byte of the table
// written back as it was.
//
//   #include <lumashuf/table.hpp>
//
//   lumashuf::Stream s("MT32", 20261223);
//   lumashuf::shuffle_csv("arms.csv", "shuffled.csv", "slot1,slot2,slot3,slot4", s);
//
// The file written is byte for byte the one `lumahost shuffle` writes with
// the routines' stream in the same state (`lumahost --set
// OSENV.ZOV_RNG_METHOD=MT32 shuffle --seed 20261223 ...` above): the same
// table code, with the C++ package's permutations in place of the
// routines' CALLs. docs/cpp-api.md has the whole contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lumashuf/export.hpp"
#include "lumashuf/random.hpp"

namespace lumashuf {

struct TableShuffleOptions {
  // RANDPERK of k: a random choice of k of the chosen columns' cells, in
  // random order, in the first k chosen columns (1 <= k <= the number of
  // columns chosen). None: RANDPERM of all of them.
  std::optional<std::size_t> k;
  // Every chosen column passes as texts. Otherwise a column passes as
  // numbers when all its cells are numbers, and numbers and texts cannot
  // change places.
  bool text_columns = false;
};

// Writes to `destination` the CSV table `source` (a header row, then rows
// of the header's width) with the columns that `columns` names, one CSV
// record of names ("a,b" or "\"a, b\",c", in the order their cells are
// permuted), permuted within each row by the stream's uniforms, and
// returns the rows permuted. The source is read once, a chunk at a time,
// and the table is written to a temporary file beside the destination that
// is renamed to it when complete: a failure leaves the destination as it
// was, the stream where it stood, and nothing else behind. On success the
// stream stands after the last row's uniforms.
//
// Throws std::invalid_argument for a table that is not CSV or whose rows
// are not of its header's width, unknown or repeated columns, a k out of
// range, numbers and texts among the chosen columns, and a source or
// destination that is not a regular file (lumashuf::Error when the
// stream's own draws fail); std::system_error when a file cannot be read
// or written.
LUMASHUF_API std::uint64_t shuffle_csv(const std::filesystem::path& source,
                                       const std::filesystem::path& destination,
                                       std::string_view columns, Stream& stream,
                                       const TableShuffleOptions& options = {});

}  // namespace lumashuf
