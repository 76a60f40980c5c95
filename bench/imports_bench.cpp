// Imports of a 1,000,000-line text file (30000 distinct mobile numbers, repeated, among other
// text) from the file to the filled list of the main window, as lines and as extracted
// numbers, beside LC_ALL=C grep -oE '1[0-9]{10}' FILE | LC_ALL=C sort -u on the same file.
//   build/bench/imports_bench [--benchmark_min_time=...]   (IMPORT_LINES sets the line count)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "recipient_model.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDistinct = 30000;

QApplication* App() {
  static int argc = 1;
  static char name[] = "imports_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  static ui::ScriptedMessages background;  // no box waits for a click
  return app;
}

// The test file, written once: record j holds the j-th number in one of three forms (alone,
// in a GBK name and address line, inside a note), so that its lines are 30000 distinct ones.
const std::string& TestFile() {
  static const std::string path = [] {
    const char* env = std::getenv("IMPORT_LINES");
    const long lines = env ? std::atol(env) : 1000000;
    std::string tmpl = (fs::temp_directory_path() / "imports_bench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    const std::string file = tmpl + "/numbers.txt";
    static const char* const prefixes[] = {"130", "134", "139", "147", "150", "153", "158", "180", "186", "189"};
    std::vector<std::string> records;
    for (int j = 0; j < kDistinct; ++j) {
      char number[16];
      std::snprintf(number, sizeof number, "%s%08d", prefixes[j % 10], (j * 3331) % 100000000);
      switch (j % 3) {
        case 0: records.push_back(number); break;
        case 1: records.push_back("\xd5\xc5\xc8\xfd," + std::string(number) + ",\xb1\xb1\xbe\xa9"); break;
        default: records.push_back("\xbf\xcd\xbb\xa7" + std::string(number) + " \xb1\xb8\xd7\xa2"); break;
      }
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pick(0, kDistinct - 1);
    std::string text;
    for (long i = 0; i < lines; ++i) text += records[static_cast<size_t>(i < kDistinct ? i : pick(rng))] + "\r\n";
    std::ofstream(file, std::ios::binary) << text;
    std::printf("input: %ld lines, %zu bytes, %d distinct numbers\n", lines, text.size(), kDistinct);
    return file;
  }();
  return path;
}

TForm2* Window() {
  static TForm2* w = [] {
    App();
    TestFile();  // written before anything is timed
    ui::ScriptedMessages quiet;
    auto* f = new TForm2();
    Form2 = f;
    if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);
    f->show();
    f->PageControl1->setCurrentWidget(f->TabSheet3);
    f->OpenDialog1Execute = [](QString* chosen) {
      *chosen = QString::fromStdString(TestFile());
      return true;
    };
    return f;
  }();
  return w;
}

void Import(benchmark::State& state, void (TForm2::*handler)()) {
  TForm2* w = Window();
  RecipientControls c = w->SmsControls();
  for (auto _ : state) {
    state.PauseTiming();
    c.Model->Clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    (w->*handler)();
    while (w->ImportRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  if (c.Model->Count() != kDistinct) state.SkipWithError("the list does not hold the 30000 entries");
  state.counters["entries"] = c.Model->Count();
}

void BM_ImportLines(benchmark::State& state) { Import(state, &TForm2::N2Click); }
BENCHMARK(BM_ImportLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportExtraction(benchmark::State& state) { Import(state, &TForm2::N5Click); }
BENCHMARK(BM_ImportExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepSortUnique(benchmark::State& state) {
  const std::string command =
      "LC_ALL=C grep -oE '1[0-9]{10}' '" + TestFile() + "' | LC_ALL=C sort -u > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("grep | sort failed");
}
BENCHMARK(BM_GrepSortUnique)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(fs::path(TestFile()).parent_path());
  return 0;
}
