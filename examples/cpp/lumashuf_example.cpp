// A program of its own using lumashuf's random numbers: values of any slot
// of a stream, and RANDPERM's and RANDPERK's permutations of the values on
// its command line.
//
//   lumashuf_example draw METHOD SEED SLOT COUNT      (as lumahost draw)
//   lumashuf_example randperm METHOD SEED VALUE...
//   lumashuf_example randperk METHOD SEED K VALUE...
//   lumashuf_example methods
//
// SLOT is next32, next64, uniform (the stream's) or a uniform slot's name.
// Numbers are permuted as doubles, anything else as strings.
#include <lumashuf/random.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: lumashuf_example draw METHOD SEED SLOT COUNT\n"
               "       lumashuf_example randperm METHOD SEED VALUE...\n"
               "       lumashuf_example randperk METHOD SEED K VALUE...\n"
               "       lumashuf_example methods\n");
  return 2;
}

std::uint64_t whole(const char* text) { return std::strtoull(text, nullptr, 0); }

void draw(lumashuf::Stream& s, const std::string& slot, std::uint64_t count) {
  const std::optional<lumashuf::Uniform> conversion = lumashuf::find_uniform(slot);
  if (slot != "next32" && slot != "next64" && slot != "uniform" && !conversion)
    throw std::invalid_argument("no such slot: " + slot);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (slot == "next32") {
      std::printf("%u\n", static_cast<unsigned>(s.next32()));
    } else if (slot == "next64") {
      std::printf("%llu\n", static_cast<unsigned long long>(s.next64()));
    } else if (slot == "uniform") {
      std::printf("%.17g\n", s.uniform());
    } else {
      std::printf("%.17g\n", s.uniform(*conversion));
    }
  }
}

// The values as numbers, when every one of them is one.
std::optional<std::vector<double>> numbers(const std::vector<std::string>& values) {
  std::vector<double> out;
  for (const std::string& v : values) {
    double x = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), x);
    if (error != std::errc() || end != v.data() + v.size()) return std::nullopt;
    out.push_back(x);
  }
  return out;
}

template <class T>
void print(const std::vector<T>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if constexpr (std::is_same_v<T, double>) {
      char text[32];
      *std::to_chars(text, text + sizeof text - 1, values[i]).ptr = 0;
      std::printf("%s%s", i ? " " : "", text);
    } else {
      std::printf("%s%s", i ? " " : "", values[i].c_str());
    }
  }
  std::printf("\n");
}

// RANDPERM (k = 0) or RANDPERK of k over the values.
template <class T>
void permute(std::vector<T> values, std::size_t k, lumashuf::Stream& s) {
  if (k == 0) {
    lumashuf::randperm(values, s);
  } else {
    lumashuf::randperk(k, values, s);
  }
  print(values);
}

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "methods") {
    for (const lumashuf::MethodInfo& m : lumashuf::methods()) {
      std::printf("%s", m.name.c_str());
      for (const std::string& alias : m.aliases) std::printf(" %s", alias.c_str());
      std::printf("\n");
    }
    return 0;
  }
  if (argc < 4) return usage();
  lumashuf::Stream s(argv[2], whole(argv[3]));
  if (command == "draw" && argc == 6) {
    draw(s, argv[4], whole(argv[5]));
    return 0;
  }
  const bool chosen = command == "randperk";
  if ((command == "randperm" || chosen) && argc > 4 + chosen) {
    const std::size_t k = chosen ? whole(argv[4]) : 0;
    const std::vector<std::string> values(argv + 4 + chosen, argv + argc);
    if (const auto x = numbers(values)) {
      permute(*x, k, s);
    } else {
      permute(values, k, s);
    }
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "lumashuf_example: %s\n", e.what());
    return 1;
  }
}
