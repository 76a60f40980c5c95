// A recipient list view with 30000 entries: adding them, laying the view out, and deleting
// a selection of 10000.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "recipient_model.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "recipients_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  static ui::ScriptedMessages background;  // no box ever waits for a click here
  return app;
}

std::vector<std::string> Numbers(int n) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(13900000000LL + i));
  return out;
}

TForm2* Window() {
  static TForm2* w = [] {
    App();
    ui::ScriptedMessages quiet;
    auto* f = new TForm2();
    Form2 = f;
    if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);  // no notice check
    f->show();
    f->PageControl1->setCurrentWidget(f->TabSheet3);
    return f;
  }();
  return w;
}

void BM_Add30000(benchmark::State& state) {
  TForm2* w = Window();
  RecipientControls c = w->SmsControls();
  const std::vector<std::string> batch = Numbers(30000);
  for (auto _ : state) {
    c.Model->Clear();
    c.Model->Append(batch);
    w->UpdateCount(c);
    // The view lays its items out in batches between events; wait until the last one is placed.
    const QModelIndex last = c.Model->index(c.Model->Count() - 1);
    int rounds = 0;
    do {
      QCoreApplication::processEvents();
      ++rounds;
    } while (c.ListBox->visualRect(last).isEmpty() && rounds < 100000);
    c.ListBox->scrollToBottom();
    c.ListBox->viewport()->repaint();
    state.counters["layout_rounds"] = rounds;
  }
  state.counters["entries"] = static_cast<double>(c.Model->Count());
}
BENCHMARK(BM_Add30000)->Unit(benchmark::kMillisecond);

void BM_DeleteSelection10000(benchmark::State& state) {
  TForm2* w = Window();
  RecipientControls c = w->SmsControls();
  const std::vector<std::string> batch = Numbers(30000);
  ui::ScriptedMessages yes;
  for (auto _ : state) {
    state.PauseTiming();
    c.Model->Clear();
    c.Model->Append(batch);
    QCoreApplication::processEvents();
    // Every third entry, as ctrl-clicks would pick them: 10000 separate ranges.
    QItemSelection sel;
    for (int row = 0; row < 30000; row += 3) sel.select(c.Model->index(row), c.Model->index(row));
    c.ListBox->selectionModel()->select(sel, QItemSelectionModel::Select);
    c.ListBox->selectionModel()->setCurrentIndex(c.Model->index(0), QItemSelectionModel::NoUpdate);
    state.ResumeTiming();
    w->Button38Click();
    c.ListBox->viewport()->repaint();
  }
  state.counters["left"] = static_cast<double>(c.Model->Count());
}
BENCHMARK(BM_DeleteSelection10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
