// The places the guide in hxnr/methods.h says a method needs, beyond its
// engine file, its line in the list, its known answers and its descriptor
// row (whose own tests name a method that lacks them): the tables that keep
// a row for each method, in the tests' data and in the docs. For every
// method of the registry, each place has its row, and a failure names the
// method and the place.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/methods.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"

namespace {

using Rows = std::vector<std::set<std::string>>;  // the methods each row names

std::filesystem::path in_tree(const std::string& relative) {
  return std::filesystem::path(LUMASHUF_TEST_DATA) / ".." / ".." / relative;
}

std::vector<std::string> lines_of(const std::string& relative) {
  std::ifstream in(in_tree(relative));
  EXPECT_TRUE(in) << relative;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::string& relative) {
  std::string text;
  for (const std::string& line : lines_of(relative)) text += line + "\n";
  return text;
}

// The methods a text names, by their canonical names: its words of capital
// letters and digits that select one.
std::set<std::string> methods_named(const std::string& text) {
  std::set<std::string> named;
  for (size_t i = 0; i < text.size();) {
    if (!std::isupper(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                 std::isdigit(static_cast<unsigned char>(text[end]))))
      ++end;
    if (const hxnr::MethodEntry* m = hxnr::find_method(text.substr(i, end - i).c_str()))
      named.insert(m->name());
    i = end;
  }
  return named;
}

// The first cells of the Markdown table whose header line starts so.
Rows table_rows(const std::string& file, const std::string& header) {
  const std::vector<std::string> lines = lines_of(file);
  Rows rows;
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(header, 0) != 0) ++at;
  EXPECT_LT(at, lines.size()) << file << " has no table headed \"" << header << "\"";
  for (at += 2; at < lines.size() && lines[at].rfind("|", 0) == 0; ++at) {
    const size_t end = lines[at].find('|', 1);
    rows.push_back(methods_named(lines[at].substr(1, end - 1)));
  }
  return rows;
}

// The headings of one level, each a row.
Rows headings(const std::string& file, const std::string& mark) {
  Rows rows;
  for (const std::string& line : lines_of(file))
    if (line.rfind(mark, 0) == 0) rows.push_back(methods_named(line.substr(mark.size())));
  return rows;
}

// One row a line of a data file, by the method its field `field` names
// ("-" is the default method).
Rows data_rows(const std::string& file, size_t field) {
  Rows rows;
  for (const std::string& line : lines_of(file)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    for (size_t i = 0; i <= field && words >> word; ++i) {
    }
    rows.push_back(methods_named(word == "-" ? hxnr::kDefaultMethod : word));
  }
  return rows;
}

// The rows of a C++ table, each a quoted name between `before` and `after`.
Rows source_rows(const std::string& file, const std::string& before, const std::string& after) {
  const std::string text = text_of(file);
  Rows rows;
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t begin = at + before.size();
    const size_t end = text.find(after, begin);
    if (end != std::string::npos && end - begin <= hxnr::kMaxNameLength)
      rows.push_back(methods_named(text.substr(begin, end - begin)));
  }
  return rows;
}

bool repeats(const hxnr::MethodEntry& m) { return (m.row->flags & hxnr::kFlagDeterministic) != 0; }
bool every(const hxnr::MethodEntry&) { return true; }

struct Place {
  std::string name;   // the test's
  std::string where;  // what the method lacks without it, as the guide names it
  std::function<Rows()> rows;
  bool (*needs)(const hxnr::MethodEntry&);
  bool once;  // one row a method, else at least one
};
void PrintTo(const Place& place, std::ostream* out) { *out << place.where; }

std::vector<Place> places() {
  return {
      {"golden", "a golden result in tests/data/routines_golden.txt",
       [] { return data_rows("tests/data/routines_golden.txt", 1); }, repeats, false},
      {"children_test", "its row of the children table kEveryMethod in tests/cpp/random_children_test.cpp",
       [] { return source_rows("tests/cpp/random_children_test.cpp", "{\"", "\", Way::"); },
       every, true},
      {"children_docs", "its row of the children table in docs/distributed.md",
       [] { return table_rows("docs/distributed.md", "| method | the children |"); }, every, true},
      {"readme", "its row of the methods table in README.md",
       [] { return table_rows("README.md", "| method | also |"); }, every, true},
      {"methods_sections", "its section in docs/methods.md (a ### heading naming it)",
       [] { return headings("docs/methods.md", "### "); }, every, true},
      {"speed", "its row of the speed table in docs/methods.md",
       [] { return table_rows("docs/methods.md", "| method | ns per draw |"); }, every, true},
      {"advance", "its row of the advance table in docs/methods.md",
       [] { return table_rows("docs/methods.md", "| method | how |"); }, every, true},
      {"quality", "its row of the quality table in docs/quality.md (scripts/quality.sh METHOD writes it)",
       [] { return table_rows("docs/quality.md", "| method | output P/W/F |"); }, every, true},
  };
}

class GuidePlace : public ::testing::TestWithParam<Place> {};

TEST_P(GuidePlace, HasARowForEveryMethod) {
  const Place& place = GetParam();
  const Rows rows = place.rows();
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    if (!place.needs(method)) return;
    int named = 0;
    for (const std::set<std::string>& row : rows) named += row.count(method.name()) != 0;
    if (named == 0) {
      ADD_FAILURE() << method.name() << " lacks " << place.where
                    << " (the guide in hxnr/methods.h, step 5)";
    } else if (place.once && named > 1) {
      ADD_FAILURE() << method.name() << " has " << named << " rows where the guide asks for "
                    << place.where;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Guide, GuidePlace, ::testing::ValuesIn(places()),
                         [](const auto& p) { return p.param.name; });

// The methods the text lists in parentheses after `lead`.
std::set<std::string> listed_after(const std::string& file, const std::string& lead) {
  std::string text = text_of(file);
  for (char& c : text)
    if (c == '\n') c = ' ';
  const size_t at = text.find(lead);
  EXPECT_NE(at, std::string::npos) << file << " no longer says \"" << lead << "\"";
  if (at == std::string::npos) return {};
  const size_t end = text.find(')', at + lead.size());
  return methods_named(text.substr(at + lead.size(), end - at - lead.size()));
}

// docs/user-guide.md lists the methods without counters and those whose key
// and counter share a word: exactly the ones the descriptors say.
TEST(Guide, TheUserGuidesListsOfMethodsAreTheRegistrys) {
  std::set<std::string> no_counter, packed;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    hxnrDescriptor d{};
    method.initializer(&d);
    if (!repeats(method)) return;  // the hardware method is named on its own
    if (hxnr::counter_bits(d) == 0) no_counter.insert(method.name());
    if ((d.flags & hxnr::kFlagTakesKey) && !(d.flags & hxnr::kFlagTakesSubstream))
      packed.insert(method.name());
  });
  EXPECT_EQ(listed_after("docs/user-guide.md", "a counter for one without counters or keys ("),
            no_counter)
      << "the list of methods without counters in docs/user-guide.md (the guide in "
         "hxnr/methods.h, step 5)";
  EXPECT_EQ(listed_after("docs/user-guide.md", "where the key and counter share one word ("),
            packed)
      << "the list of methods whose key and counter share a word in docs/user-guide.md (the "
         "guide in hxnr/methods.h, step 5)";
}

// README.md says how many methods there are, in words.
TEST(Guide, TheReadmeCountsTheMethods) {
  const char* const kWords[] = {"",         "one",       "two",      "three",    "four",
                                "five",     "six",       "seven",    "eight",    "nine",
                                "ten",      "eleven",    "twelve",   "thirteen", "fourteen",
                                "fifteen",  "sixteen",   "seventeen", "eighteen", "nineteen",
                                "twenty",   "twenty-one", "twenty-two", "twenty-three",
                                "twenty-four", "twenty-five"};
  size_t methods = 0;
  hxnr::for_each_method([&](const hxnr::MethodEntry&) { ++methods; });
  ASSERT_LT(methods, std::size(kWords));
  std::string text = text_of("README.md");
  for (char& c : text)
    if (c == '\n') c = ' ';
  EXPECT_NE(text.find(std::string("library of ") + kWords[methods] + " generator methods"),
            std::string::npos)
      << "README.md does not say \"library of " << kWords[methods]
      << " generator methods\" (the guide in hxnr/methods.h, step 5)";
}

}  // namespace
