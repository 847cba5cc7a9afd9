// What a CALL after the first may cost, measured without a clock: the real
// module loaded as a host loads it, and
//   - its writable data (every global it has) byte for byte the same after
//     CALLs of every kind as right after loading: globals are written at
//     load only (in the shipped build: the sanitizers' keeps records of
//     its own);
//   - no allocation from the host by a CALL after the first over numbers
//     and fixed-length texts;
//   - under callgrind (tests/integration/call_cost_probe.cpp), which counts
//     exactly: no lookup of a method by name and no call of the host from
//     the module in a CALL after the first, and the instructions of one
//     CALL within a budget that a lookup (about 1,700 instructions), an
//     allocation or a host call in the path would exceed. The figures are
//     printed. Skipped where callgrind cannot run the programs (no
//     valgrind, the sanitizers, or this test itself under valgrind).
#include <dlfcn.h>
#include <link.h>
#include <valgrind/valgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "interface/status.h"
#include "tests/support/command.h"
#include "tests/support/routine_harness.h"

namespace luma::test {
namespace {

// --- The module's writable data

struct Segment {
  const unsigned char* start;
  size_t size;
};

// The writable segments of the loaded module (its .data and .bss, and what
// the loader relocated), found by the module's file name.
std::vector<Segment> writable_segments(const std::string& module_path) {
  struct Search {
    std::string name;
    std::vector<Segment> found;
  } search{module_path.substr(module_path.rfind('/') + 1), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.size() < s->name.size() ||
            path.compare(path.size() - s->name.size(), s->name.size(), s->name) != 0)
          return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& h = info->dlpi_phdr[i];
          if (h.p_type == PT_LOAD && (h.p_flags & PF_W))
            s->found.push_back({reinterpret_cast<const unsigned char*>(info->dlpi_addr + h.p_vaddr),
                                static_cast<size_t>(h.p_memsz)});
        }
        return 0;
      },
      &search);
  return search.found;
}

std::vector<std::vector<unsigned char>> snapshot(const std::vector<Segment>& segments) {
  std::vector<std::vector<unsigned char>> out;
  for (const Segment& s : segments) out.emplace_back(s.start, s.start + s.size);
  return out;
}

// The first byte that changed, named by the symbol it lies in; empty when
// none did.
std::string first_change(const std::vector<Segment>& segments,
                         const std::vector<std::vector<unsigned char>>& before) {
  for (size_t k = 0; k < segments.size(); ++k) {
    for (size_t i = 0; i < segments[k].size; ++i) {
      if (segments[k].start[i] == before[k][i]) continue;
      Dl_info where{};
      std::ostringstream out;
      out << "byte " << i << " of writable segment " << k;
      if (dladdr(segments[k].start + i, &where) && where.dli_sname) out << ", in " << where.dli_sname;
      return out.str();
    }
  }
  return "";
}

using CallCost = RoutineHarness;

TEST_F(CallCost, ModuleGlobalsAreNotWrittenAfterLoad) {
  // The sanitizers' module keeps its own records beside every global, and
  // their guard bytes cannot be read.
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the sanitizers' module is not the shipped one";
  const std::vector<Segment> segments = writable_segments(LUMASHUF_MODULE_FILE);
  ASSERT_FALSE(segments.empty()) << "the loaded module's segments were not found";
  const auto before = snapshot(segments);

  HeapValueAllocator values;
  auto calls = [&] {
    ArgumentList numbers;
    for (int i = 0; i < 40; ++i) numbers.add_number(i);
    ArgumentList texts;
    for (int i = 0; i < 40; ++i) texts.add_fixed(std::to_string(i), 300);
    ArgumentList varying;
    for (int i = 0; i < 5; ++i) varying.add_varying(std::string(i * 90, 'v'), 500, &values);
    ArgumentList whole('x');
    whole.add_number(1);
    whole.add_fixed("a", 4);
    ArgumentList mixed;
    mixed.add_number(1);
    mixed.add_fixed("a", 4);
    ArgumentList perk;
    perk.add_number(3);
    for (int i = 0; i < 9; ++i) perk.add_number(i);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(call("RANDPERM", numbers), 0u);
      EXPECT_EQ(call("RANDPERM", texts), 0u);
      EXPECT_EQ(call("RANDPERM", varying), 0u);
      EXPECT_EQ(call("RANDPERM", whole), 0u);
      EXPECT_EQ(call("RANDPERM", mixed), hxnr::kRoutineCheckFailed);
      EXPECT_EQ(call("RANDPERK", perk), 0u);
    }
  };
  calls();
  // Streams of other methods, each in a task of its own.
  for (const char* method : {"MT64", "FRY4X64", "PCG32I", "XORGENS", "RANUNI", "RDRAND"}) {
    host.set_text("OSENV.ZOV_RNG_METHOD", method);
    host.new_task();
    calls();
  }
  EXPECT_EQ(first_change(segments, before), "")
      << "the module wrote its own data after it was loaded";
}

TEST_F(CallCost, CallsAfterTheFirstAllocateNothing) {
  struct Case {
    const char* what;
    void (*fill)(ArgumentList&);
    const char* routine;
  };
  const Case cases[] = {
      {"1 number", [](ArgumentList& l) { l.add_number(1); }, "RANDPERM"},
      {"100 numbers", [](ArgumentList& l) { for (int i = 0; i < 100; ++i) l.add_number(i); }, "RANDPERM"},
      {"10 texts of 20", [](ArgumentList& l) { for (int i = 0; i < 10; ++i) l.add_fixed("t", 20); }, "RANDPERM"},
      {"20000 texts of 20", [](ArgumentList& l) { for (int i = 0; i < 20000; ++i) l.add_fixed("t", 20); }, "RANDPERM"},
      {"5 of 10 numbers", [](ArgumentList& l) { for (int i = 0; i <= 10; ++i) l.add_number(i ? i : 5); }, "RANDPERK"},
  };
  for (const Case& c : cases) {
    ArgumentList list;
    c.fill(list);
    ASSERT_EQ(call(c.routine, list), 0u) << c.what;
    const int64_t allocations = host.allocations();
    const int64_t in_use = host.blocks_in_use();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(call(c.routine, list), 0u) << c.what;
    EXPECT_EQ(host.allocations(), allocations) << c.what;
    EXPECT_EQ(host.blocks_in_use(), in_use) << c.what;
    EXPECT_EQ(host.scratch_peak(), 0u) << c.what;
  }
}

// --- Counted under callgrind

// One CALL as callgrind counted it: its instructions, the calls it made of
// a method lookup by name, and its calls from the module into the host.
struct Counted {
  double instructions = 0;
  double lookups = 0;
  double host_calls = 0;
};

// Reads a callgrind profile (names compressed as "(id) name" at first use):
// the total, and the calls from functions of the module to the functions
// asked about.
Counted read_profile(const std::string& path, const std::string& module, const std::string& host,
                     long calls) {
  std::ifstream in(path);
  std::map<std::string, std::string> objects, functions;
  // "(id) name" defines the id; "(id)" refers to it.
  auto name_of = [](std::map<std::string, std::string>& names, const std::string& field) {
    if (field.empty() || field[0] != '(') return field;
    const size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  Counted out;
  std::string object, function, callee_object, callee;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("totals:", 0) == 0) out.instructions = std::stod(line.substr(7));
    if (line.rfind("ob=", 0) == 0) {
      object = name_of(objects, line.substr(3));
      callee_object.clear();
    } else if (line.rfind("fn=", 0) == 0) {
      function = name_of(functions, line.substr(3));
      callee_object.clear();
    } else if (line.rfind("cob=", 0) == 0) {
      callee_object = name_of(objects, line.substr(4));
    } else if (line.rfind("cfn=", 0) == 0) {
      callee = name_of(functions, line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      const double n = std::stod(line.substr(6));
      const std::string& target = callee_object.empty() ? object : callee_object;
      // A lookup by 8-bit name goes on by UTF-16: the outer call counts.
      if (object == module && callee.find("find_method") != std::string::npos &&
          function.find("find_method") == std::string::npos)
        out.lookups += n;
      if (object == module && target == host) out.host_calls += n;
      callee_object.clear();
    }
  }
  out.instructions /= static_cast<double>(calls);
  out.lookups /= static_cast<double>(calls);
  out.host_calls /= static_cast<double>(calls);
  return out;
}

bool callgrind_can_run() {
  if (LUMASHUF_SANITIZED || RUNNING_ON_VALGRIND) return false;
  return run_shell("valgrind --version").status == 0;
}

// What one CALL after the first may take, in instructions: about half as
// much again as it takes on the vector path (the scalar one takes a little
// more), and at the shorter lists less than one lookup of a method by its
// name would add.
struct Budget {
  const char* routine;
  const char* kind;
  int count;
  double instructions;
};
constexpr Budget kBudgets[] = {
    {"RANDPERM", "numbers", 1, 350},
    {"RANDPERM", "numbers", 10, 1200},
    {"RANDPERM", "numbers", 100, 7000},
    {"RANDPERM", "texts", 10, 1600},
    {"RANDPERK", "numbers", 10, 800},
};
constexpr long kCountedCalls = 200;

TEST(CallCostCounted, CallsAfterTheFirstStayWithinTheirBudget) {
  if (!callgrind_can_run()) GTEST_SKIP() << "callgrind cannot run the probe here";
  char module_path[PATH_MAX];
  char probe_path[PATH_MAX];
  ASSERT_NE(realpath(LUMASHUF_MODULE_FILE, module_path), nullptr);
  ASSERT_NE(realpath(LUMASHUF_CALL_COST_PROBE, probe_path), nullptr);
  for (const Budget& b : kBudgets) {
    char profile[] = "/tmp/lumashuf_call_cost_XXXXXX";
    const int fd = mkstemp(profile);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string line = std::string("valgrind -q --tool=callgrind --collect-atstart=no") +
                             " --callgrind-out-file=" + profile + " '" + probe_path + "' " +
                             b.routine + " " + b.kind + " " + std::to_string(b.count) + " " +
                             std::to_string(kCountedCalls);
    const Outcome run = run_shell(line);
    ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
    const Counted c = read_profile(profile, module_path, probe_path, kCountedCalls);
    std::remove(profile);
    const std::string what = std::string(b.routine) + " of " + std::to_string(b.count) + " " + b.kind;
    std::printf("%-28s %8.0f instructions per CALL (budget %.0f), %.0f lookups, %.0f host calls\n",
                what.c_str(), c.instructions, b.instructions, c.lookups, c.host_calls);
    EXPECT_GT(c.instructions, 0) << what << ": nothing was counted";
    EXPECT_LE(c.instructions, b.instructions) << what;
    EXPECT_EQ(c.lookups, 0) << what << ": a method was looked up by name";
    EXPECT_EQ(c.host_calls, 0) << what << ": the module called the host";
  }
}

}  // namespace
}  // namespace luma::test
