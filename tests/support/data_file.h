// The tests' data files and the names tests are given: one record per line,
// fields separated by blanks, a field in double quotes may hold blanks,
// lines starting with '#' and blank lines are skipped.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace luma::test {

struct DataLine {
  std::string file;  // the file's name, without its folder
  int number = 0;    // the line's number in the file, from 1
  std::vector<std::string> fields;
  std::string where() const { return file + ":" + std::to_string(number); }
};
inline void PrintTo(const DataLine& line, std::ostream* out) { *out << line.where(); }

inline std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      const size_t stop = end == std::string::npos ? line.size() : end;
      fields.push_back(line.substr(i + 1, stop - i - 1));
      i = stop + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      fields.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return fields;
}

// The records of a file; a file that cannot be read gives none.
inline std::vector<DataLine> read_data_file(const std::filesystem::path& path) {
  std::vector<DataLine> lines;
  std::ifstream in(path);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    lines.push_back({path.filename().string(), number, split_fields(text)});
  }
  return lines;
}

// The records of every .txt file of a folder, in file-name order.
inline std::vector<DataLine> read_data_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<DataLine> lines;
  for (const auto& file : files) {
    std::vector<DataLine> more = read_data_file(file);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// An unsigned integer written in decimal or, after 0x, in hexadecimal; the
// whole field must be the number.
inline std::optional<uint64_t> parse_unsigned(const std::string& text) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return static_cast<uint64_t>(v);
}

// A real number, decimal or hexadecimal (0x1.8p-1); the whole field.
inline std::optional<double> parse_real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// A text made fit for a test's name: letters and digits kept, the rest '_'.
inline std::string test_name_of(const std::string& text) {
  std::string out;
  for (char c : text) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out.empty() ? "unnamed" : out;
}

}  // namespace luma::test
