// A recipient list view with 30000 entries: adding them, deleting a selection of 10000 and
// clearing the list, each timed until the view has laid itself out again. What a case
// needs beforehand (emptying or filling the list) is done with the clock stopped.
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

// The view lays its items out in batches between events: runs them until the last entry
// is placed (at once for an empty list), then paints. Returns the rounds of events it took.
int Settle(const RecipientControls& c) {
  int rounds = 0;
  for (;;) {
    QCoreApplication::processEvents();
    ++rounds;
    const int n = c.Model->Count();
    if (n == 0 || !c.ListBox->visualRect(c.Model->index(n - 1)).isEmpty() || rounds >= 100000) break;
  }
  c.ListBox->viewport()->repaint();
  return rounds;
}

// An empty list, or one of batch, laid out, with the clock stopped.
void Prepare(benchmark::State& state, TForm2* w, const RecipientControls& c, const std::vector<std::string>* batch) {
  state.PauseTiming();
  c.Model->Clear();
  if (batch) c.Model->Append(*batch);
  w->UpdateCount(c);
  Settle(c);
  state.ResumeTiming();
}

void BM_Add30000(benchmark::State& state) {
  TForm2* w = Window();
  RecipientControls c = w->SmsControls();
  const std::vector<std::string> batch = Numbers(30000);
  for (auto _ : state) {
    Prepare(state, w, c, nullptr);
    c.Model->Append(batch);
    w->UpdateCount(c);
    c.ListBox->scrollToBottom();
    state.counters["layout_rounds"] = Settle(c);
  }
  state.counters["entries"] = static_cast<double>(c.Model->Count());
}
BENCHMARK(BM_Add30000)->Unit(benchmark::kMillisecond);

// Times act on a laid-out list of 30000 entries until the view has settled again; select
// runs first with the clock stopped. Questions are answered yes.
template <typename Select, typename Act>
void OnFullList(benchmark::State& state, Select select, Act act) {
  TForm2* w = Window();
  RecipientControls c = w->SmsControls();
  const std::vector<std::string> batch = Numbers(30000);
  ui::ScriptedMessages yes;
  for (auto _ : state) {
    Prepare(state, w, c, &batch);
    state.PauseTiming();
    select(c);
    state.ResumeTiming();
    act(w);
    state.counters["layout_rounds"] = Settle(c);
  }
  state.counters["left"] = static_cast<double>(c.Model->Count());
}

void BM_DeleteSelection10000(benchmark::State& state) {
  OnFullList(
      state,
      [](const RecipientControls& c) {
        // Every third entry, as ctrl-clicks would pick them: 10000 separate ranges.
        QItemSelection sel;
        for (int row = 0; row < 30000; row += 3) sel.select(c.Model->index(row), c.Model->index(row));
        c.ListBox->selectionModel()->select(sel, QItemSelectionModel::Select);
        c.ListBox->selectionModel()->setCurrentIndex(c.Model->index(0), QItemSelectionModel::NoUpdate);
      },
      [](TForm2* w) { w->Button38Click(); });
}
BENCHMARK(BM_DeleteSelection10000)->Unit(benchmark::kMillisecond);

void BM_Clear30000(benchmark::State& state) {
  OnFullList(state, [](const RecipientControls&) {}, [](TForm2* w) { w->Button11Click(); });
}
BENCHMARK(BM_Clear30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
