// The shuffle command's CSV reading and writing, open to tests: a table is
// read as the command reads its input and written back as it writes its
// output.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace luma::tool {

struct CsvTable {
  std::vector<std::vector<std::string>> rows;
  bool crlf = false;  // rows end as they did in the input
};

// False, with the reason in *error, when the text is not well-formed CSV.
bool read_csv_table(std::istream& in, CsvTable* table, std::string* error);
void write_csv_table(const CsvTable& table, std::FILE* out);

}  // namespace luma::tool
