// Throughput of the de-duplicating split and the number extraction on a large list.
// BENCH_TEXT_FILE names a file of CR LF lines to use; without it, one million lines are
// made here: half of them valid numbers (with repeats), half other text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fun_common.h"

namespace {

// The fixed seed gives the same lines on every run. Even lines are a prefix plus eight digits, for
// example 139 and 42 giving 13900000042. Only 200000 suffixes exist, so numbers repeat. Odd lines
// whose index is a multiple of 3 (3, 9, 15 and so on) get the same name; the other odd lines get
// seven digits.
std::string MakeLines(int lines) {
  static const char* const kPrefixes[] = {"130", "134", "139", "147", "150", "153", "158", "180", "186", "189"};
  std::string s;
  // Reserves 14 bytes a line, enough for an 11-digit number and CR LF.
  s.reserve(static_cast<size_t>(lines) * 14);
  unsigned x = 12345;
  char buf[32];
  for (int i = 0; i < lines; ++i) {
    x = x * 1103515245u + 12345u;
    if (i % 2 == 0) {
      std::snprintf(buf, sizeof buf, "%s%08u", kPrefixes[(x >> 8) % 10], (x >> 4) % 200000);
      s += buf;
    } else if (i % 3 == 0) {
      s += "\xD5\xC5\xC8\xFD";  // a name
    } else {
      std::snprintf(buf, sizeof buf, "%07u", (x >> 4) % 10000000);
      s += buf;
    }
    s += "\r\n";
  }
  return s;
}

const std::string& Text() {
  static const std::string text = [] {
    if (const char* path = std::getenv("BENCH_TEXT_FILE")) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      // Falls back to the made-up lines when the stream reports a read failure.
      if (in) return ss.str();
      std::fprintf(stderr, "cannot read %s, using made-up lines\n", path);
    }
    return MakeLines(1000000);
  }();
  return text;
}

// Lines are counted by their LF bytes, for the items-per-second figure.
int64_t LineCount(const std::string& s) {
  int64_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void BM_SplitUniqueNonEmpty(benchmark::State& state) {
  const std::string& text = Text();
  size_t pieces = 0;
  for (auto _ : state) {
    auto v = SplitUniqueNonEmpty(text, "\r\n");
    pieces = v.size();
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * LineCount(text));
  // Reports the piece count from the last iteration only.
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_SplitUniqueNonEmpty)->Unit(benchmark::kMillisecond);

void BM_ExtractMobileNumbers(benchmark::State& state) {
  const std::string& text = Text();
  size_t found = 0;
  for (auto _ : state) {
    auto v = ExtractMobileNumbers(text);
    found = v.size();
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * LineCount(text));
  state.counters["numbers"] = static_cast<double>(found);
}
BENCHMARK(BM_ExtractMobileNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
