// Text files of long lines imported with "从文本文件导入" into the SMS list of the main window
// and shown: the import itself (N2Click through the worker and its steps), then painting the
// list, a switch of tab and back, the tooltip of the first entry, a scroll to the end and a
// picture of the whole window. For each file it prints the longest stretch the window thread
// was kept from its events (a 2 ms timer's longest gap, and every painting step timed
// whole) and the process's peak resident size; it checks that the list holds every entry
// whole. Each file is written first and then imported by a fresh process of its own, so that
// each peak is the import's.
//   build/bench/long_lines_bench [CASE...]     (QT_QPA_PLATFORM defaults to offscreen)
// Targets: at most 100 ms and 400 MiB for every file the 128 MiB cap admits.
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "text_import.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr double kStretchTarget = 100;  // ms
constexpr double kPeakTarget = 400;     // MiB
constexpr size_t kCap = static_cast<size_t>(kImportFileCap);

struct Case {
  const char* name;
  const char* what;
  // Writes the file; gives the entries the list must hold and the size of the first.
  std::function<void(FILE*, size_t* entries, size_t* firstSize)> write;
};

void Repeat(FILE* f, const std::string& unit, size_t bytes) {
  std::string block;
  while (block.size() < (1u << 20)) block += unit;
  block.resize((1u << 20) / unit.size() * unit.size());
  size_t left = bytes;
  for (; left >= block.size(); left -= block.size()) std::fwrite(block.data(), 1, block.size(), f);
  std::fwrite(block.data(), 1, left, f);
}

// Lines of `size` bytes (line end included), each distinct, `count` of them.
void DistinctLines(FILE* f, size_t count, size_t size) {
  std::string line(size - 2, 'x');
  line += "\r\n";
  for (size_t i = 0; i < count; ++i) {
    char tag[24];
    const int n = std::snprintf(tag, sizeof tag, "%zu ", i);
    std::memcpy(line.data(), tag, static_cast<size_t>(n));
    std::fwrite(line.data(), 1, line.size(), f);
  }
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"line-1MB", "one line of 1,000,000 'a'",
       [](FILE* f, size_t* n, size_t* first) {
         Repeat(f, "a", 1000000);
         *n = 1, *first = 1000000;
       }},
      {"line-120MiB", "one line of 120 MiB of 'a'",
       [](FILE* f, size_t* n, size_t* first) {
         Repeat(f, "a", 120u << 20);
         *n = 1, *first = 120u << 20;
       }},
      {"line-cap", "one line of 'a' as long as the cap, no line end",
       [](FILE* f, size_t* n, size_t* first) {
         Repeat(f, "a", kCap);
         *n = 1, *first = kCap;
       }},
      {"line-cap-utf8", "one UTF-8 line of '张' up to the cap (converted)",
       [](FILE* f, size_t* n, size_t* first) {
         Repeat(f, "\xE5\xBC\xA0", kCap / 3 * 3);
         *n = 1, *first = kCap / 3 * 2;
       }},
      {"lines-2", "two lines of 64 MiB",
       [](FILE* f, size_t* n, size_t* first) {
         DistinctLines(f, 2, kCap / 2);
         *n = 2, *first = kCap / 2 - 2;
       }},
      {"lines-30000", "30000 distinct lines of 4473 bytes (all taken)",
       [](FILE* f, size_t* n, size_t* first) {
         DistinctLines(f, 30000, kCap / 30000);
         *n = 30000, *first = kCap / 30000 - 2;
       }},
      {"lines-short", "distinct 13-byte lines up to the cap (over the limit: refused)",
       [](FILE* f, size_t* n, size_t* first) {
         DistinctLines(f, kCap / 13, 13);
         *n = 0, *first = 0;
       }},
  };
  return cases;
}

// The peak resident size of this process's memory (VmHWM: unlike the rusage figure it starts
// anew at exec, whatever the parent had).
double PeakMiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
  std::fclose(f);
  return kib / 1024.0;
}

// The longest gap between the ticks of a 2 ms timer of the window thread.
class StretchWatch {
 public:
  StretchWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    timer_.start();
  }
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    Note(static_cast<double>(now - last_) / 1e6 - 2, phase_);
    last_ = now;
  }
  // What the window thread is waiting through now (for the report).
  void Phase(const char* name) { phase_ = name; }
  // A step of the window thread, timed whole (the timer cannot tick inside it).
  void Step(const char* name, const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    Note(static_cast<double>(t.nsecsElapsed()) / 1e6, name);
    last_ = clock_.nsecsElapsed();
  }
  double Longest() const { return longest_; }
  const char* Where() const { return where_; }

 private:
  void Note(double ms, const char* where) {
    if (ms <= longest_) return;
    longest_ = ms;
    where_ = where;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double longest_ = 0;
  const char* phase_ = "import";
  const char* where_ = "-";
};

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int RunCase(const Case& c, const std::string& file, size_t entries, size_t firstSize) {
  const double fileMiB = static_cast<double>(fs::file_size(file)) / (1 << 20);

  int argc = 1;
  char name[] = "long_lines_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ui::ScriptedMessages boxes;
  auto* w = new TForm2();
  Form2 = w;
  if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);  // no notice check
  w->show();
  w->PageControl1->setCurrentWidget(w->TabSheet3);
  w->OpenDialog1Execute = [&](QString* chosen) {
    *chosen = QString::fromStdString(file);
    return true;
  };
  Settle(300);
  const double before = PeakMiB();

  StretchWatch watch;
  QElapsedTimer took;
  took.start();
  watch.Step("start", [&] { w->N2Click(); });
  while (w->ImportRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double importMs = static_cast<double>(took.elapsed());
  watch.Phase("after");
  Settle(100);

  const RecipientControls sms = w->SmsControls();
  QListView* list = sms.ListBox;
  watch.Step("paint", [&] { list->viewport()->repaint(); });
  watch.Step("tab", [&] {
    w->PageControl1->setCurrentWidget(w->TabSheet9);
    w->repaint();
  });
  watch.Step("tab back", [&] {
    w->PageControl1->setCurrentWidget(w->TabSheet3);
    w->repaint();
  });
  bool tipShown = entries == 0;
  if (entries > 0) {
    const QRect cell = list->visualRect(sms.Model->index(0));
    watch.Step("tooltip", [&] {
      QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
      QCoreApplication::sendEvent(list->viewport(), &help);
    });
    // An entry wider than its cell shows in a tooltip; a short one needs none.
    tipShown = firstSize < 8 || !QToolTip::text().isEmpty();
    Settle(50);
    QToolTip::hideText();
  }
  watch.Step("scroll", [&] {
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    list->viewport()->repaint();
  });
  watch.Step("grab", [&] { (void)w->grab(); });
  Settle(100);

  bool whole = static_cast<size_t>(sms.Model->Count()) == entries;
  if (whole && entries > 0) whole = sms.Model->List().At(0).size() == firstSize;
  if (whole && entries > 1) whole = sms.Model->List().At(entries - 1).size() == firstSize;
  const double peak = PeakMiB();
  const bool pass = whole && tipShown && watch.Longest() <= kStretchTarget && peak <= kPeakTarget;
  std::printf("%-14s %8.1f %8zu %9.0f %10.1f %-9s %9.1f %9.1f  %-5s %s\n", c.name, fileMiB, entries, importMs,
              watch.Longest(), watch.Where(), before, peak, pass ? "ok" : "FAIL",
              whole ? (tipShown ? "" : "(no tooltip)") : "(entries not whole)");
  std::fflush(stdout);
  boxes.Clear();
  delete w;
  Form2 = nullptr;
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 6 && std::strcmp(argv[1], "--case") == 0) {
    for (const Case& c : Cases())
      if (c.name == std::string(argv[2]))
        return RunCase(c, argv[3], std::strtoul(argv[4], nullptr, 10), std::strtoul(argv[5], nullptr, 10));
    return 2;
  }
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) chosen.push_back(argv[i]);
  const fs::path dir = fs::temp_directory_path() / ("long_lines_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "lines.txt").string();
  std::printf("load before: ");
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg");
  for (const Case& c : Cases())
    if (chosen.empty() || std::find(chosen.begin(), chosen.end(), c.name) != chosen.end())
      std::printf("  %-14s %s\n", c.name, c.what);
  std::printf("%-14s %8s %8s %9s %10s %-9s %9s %9s  %s\n", "file", "MiB", "entries", "import ms", "stretch ms",
              "(where)", "start MiB", "peak MiB", "result");
  std::fflush(stdout);
  int failed = 0;
  for (const Case& c : Cases()) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), c.name) == chosen.end()) continue;
    size_t entries = 0, firstSize = 0;
    {
      FILE* f = std::fopen(file.c_str(), "wb");
      if (!f) return 2;
      c.write(f, &entries, &firstSize);
      std::fclose(f);
    }
    // The file is written here, so that the peak of the case's process is its own.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string n = std::to_string(entries), first = std::to_string(firstSize), path = file;
    char* args[] = {self.data(), const_cast<char*>("--case"), const_cast<char*>(c.name), path.data(), n.data(),
                    first.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);  // Qt's notes of the offscreen platform
    pid_t pid;
    const int rc = posix_spawn(&pid, self.c_str(), &quiet, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return 2;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
      if (!WIFEXITED(status)) std::printf("%-14s ended by signal %d\n", c.name, WTERMSIG(status));
    }
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  std::printf("stretch: the longest time the window thread was kept from its events (target %.0f ms), and in\n"
              "which step; peak: the process's peak resident size (target %.0f MiB); start: the peak before\n"
              "the import\n",
              kStretchTarget, kPeakTarget);
  return failed ? 1 : 0;
}
