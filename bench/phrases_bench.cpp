// A phrase file at its size cap (1 MiB, about 30000 lines): cutting it into phrases,
// an edit that touches every tenth line, and listing the phrases in the tab's list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include <string>
#include <vector>

#include "gbk.h"
#include "phrase_view.h"
#include "phrases.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "phrases_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Lines of a dozen GBK characters; every tenth is the same phrase.
const std::string& CappedFile() {
  static const std::string file = [] {
    const std::string line = gbk::FromUnicodeOrEmpty(QStringLiteral("一年之计在于春一日之计在于晨"));
    const std::string same = gbk::FromUnicodeOrEmpty(QStringLiteral("千里之行始于足下"));
    std::string f;
    for (int i = 0; f.size() + line.size() + 16 < static_cast<size_t>(phrases::kMaxFileBytes); ++i)
      f += (i % 10 == 0 ? same : line + std::to_string(i)) + "\r\n";
    return f;
  }();
  return file;
}

void BM_PhrasesOfCappedFile(benchmark::State& state) {
  CappedFile();
  for (auto _ : state) benchmark::DoNotOptimize(phrases::PhrasesOf(CappedFile()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CappedFile().size()));
}
BENCHMARK(BM_PhrasesOfCappedFile)->Unit(benchmark::kMillisecond);

void BM_EditEveryTenthLine(benchmark::State& state) {
  const std::string phrase = gbk::FromUnicodeOrEmpty(QStringLiteral("千里之行始于足下"));
  const std::string replacement = gbk::FromUnicodeOrEmpty(QStringLiteral("千里之行，始于足下。"));
  for (auto _ : state) benchmark::DoNotOptimize(phrases::ReplaceInText(CappedFile(), phrase, replacement));
}
BENCHMARK(BM_EditEveryTenthLine)->Unit(benchmark::kMillisecond);

void BM_ListInTheTable(benchmark::State& state) {
  App();
  const std::vector<std::string> list = phrases::PhrasesOf(CappedFile());
  QTableWidget* table = phraseview::MakeList(nullptr, 25);
  for (auto _ : state) phraseview::Fill(table, list, false);
  state.counters["rows"] = static_cast<double>(list.size());
  delete table;
}
BENCHMARK(BM_ListInTheTable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
