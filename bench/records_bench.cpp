// Record replies, from the reply to the filled list: the largest replies the 4 MiB cap
// admits (and real ones) decoded by the client's decoders beside the plain reference
// decoders of fuzz/records (checked equal first, then timed paired, alternating which goes
// first), and each reply through the main window's own query against a local server, with
// the longest time the window thread went without turning its event loop and the memory
// the query took on top of the window.
//   build/bench/records_bench [RUNS]     (default 9 decoding pairs a case)
// Each case runs in a process of its own (this program again, with the case's name), so that
// its peak memory is its own. Fails when a decoder differs from the reference, a list does
// not get every row, or a reply over the cap is not told as too large.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/records/records_reference.h"
#include "../tests/platform/http_capture_server.h"
#include "TForm1.h"
#include "TForm18.h"
#include "TForm2.h"
#include "TForm20.h"
#include "TForm21.h"
#include "company_ini.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "record_table.h"
#include "records.h"
#include "requests.h"
#include "safe_file.h"
#include "session.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
enum class Query { Received, Log, Numbers };

std::string G(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

constexpr size_t kCap = requests::kRecordReplyCap;

// Records appended while the reply stays within limit bytes.
std::string Fill(std::string head, const std::function<std::string(int)>& record, size_t limit, int most = 1 << 30) {
  for (int i = 0; i < most; ++i) {
    const std::string r = record(i);
    if (head.size() + r.size() > limit) break;
    head += r;
  }
  return head;
}

struct Case {
  const char* name;
  Query query;
  std::function<std::string()> reply;
  bool tooLarge = false;  // over the cap: the list stays empty and the window says so
};

std::vector<Case> Cases() {
  const std::string text = G("收到，谢谢"), sent = G("发送成功"), sms = G("短信");
  auto received = [text](int i) {
    return "138" + std::to_string(10000000 + i % 90000000) + "*2026-12-01 09:15:00^" + text + "[$$]";
  };
  auto logRecord = [=](int i) {
    return std::to_string(1000 + i) + "[**]30000[**]" + text + "[**]" + sent + "[**]" + sms + "[**][**]2026-12-12 16:45:09[$$]";
  };
  auto number = [](int i) { return "139" + std::to_string(10000000 + i % 90000000) + "|"; };
  return {
      {"received 5000", Query::Received, [=] { return Fill("4|", received, kCap, 5000); }},
      {"received 90000 (4.1 MB)", Query::Received, [=] { return Fill("4|", received, kCap, 90000); }},
      {"received, least records", Query::Received, [] { return Fill("4|", [](int) { return std::string("1*^[$$]"); }, kCap); }},
      {"received, empty rows", Query::Received, [] { return Fill("4|", [](int) { return std::string("x[$$]"); }, kCap); }},
      {"log 500", Query::Log, [=] { return Fill("4|", logRecord, kCap, 500); }},
      {"log, least records", Query::Log,
       [] { return Fill("4|", [](int) { return std::string("[**][**][**][**][**][**][$$]"); }, kCap); }},
      {"log 120000 (4.2 MB)", Query::Log,
       [] { return Fill("4|", [](int) { return std::string("1[**]2[**]3[**]4[**]5[**]6[**]7[$$]"); }, 2 * kCap, 120000); },
       true},
      {"numbers 30000", Query::Numbers, [=] { return Fill("4|", number, kCap, 30000); }},
      {"numbers to the cap", Query::Numbers, [=] { return Fill("4|", number, kCap); }},
      {"numbers, empty ones", Query::Numbers, [] { return "4|" + std::string(kCap - 2, '|'); }},
  };
}

long StatusKib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Seconds(const std::function<void()>& f) {
  const auto t = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The decoders beside the reference: equal first, then timed in pairs.
bool Decoding(const Case& c, const std::string& reply, int runs, double* ours, double* reference) {
  std::function<std::string()> check;
  std::function<void()> fast, plain;
  size_t sink = 0;
  switch (c.query) {
    case Query::Received:
      check = [&] {
        const records::ReceivedResult r = records::ParseReceivedReply(reply, "demo");
        return recordsref::Difference(recordsref::Received(reply, "demo"), r.decoded, r.rows, r.count);
      };
      fast = [&] { sink += records::ParseReceivedReply(reply, "demo").rows.Rows(); };
      plain = [&] { sink += recordsref::Received(reply, "demo").rows.size(); };
      break;
    case Query::Log:
      check = [&] {
        const records::SendLogResult r = records::ParseSendLogReply(reply);
        return recordsref::Difference(recordsref::SendLog(reply), r.decoded, r.rows);
      };
      fast = [&] { sink += records::ParseSendLogReply(reply).rows.Rows(); };
      plain = [&] { sink += recordsref::SendLog(reply).rows.size(); };
      break;
    case Query::Numbers:
      check = [&] {
        const records::NumbersResult r = records::ParseNumbersReply(reply);
        return recordsref::Difference(recordsref::Numbers(reply), r.decoded, r.numbers);
      };
      fast = [&] { sink += records::ParseNumbersReply(reply).numbers.Rows(); };
      plain = [&] { sink += recordsref::Numbers(reply).rows.size(); };
      break;
  }
  const std::string d = check();
  if (!d.empty()) {
    std::fprintf(stderr, "%s: the decoder differs from the reference: %s\n", c.name, d.c_str());
    return false;
  }
  std::vector<double> a, b;
  for (int r = 0; r < runs; ++r) {
    if (r % 2 == 0) {
      a.push_back(Seconds(fast));
      b.push_back(Seconds(plain));
    } else {
      b.push_back(Seconds(plain));
      a.push_back(Seconds(fast));
    }
  }
  *ours = Median(a);
  *reference = Median(b);
  if (sink == SIZE_MAX) std::puts("");  // the results are used
  return true;
}

class Session : public SessionSource {
 public:
  std::string UserName() const override { return "demo"; }
  std::string Password() const override { return "demo123"; }
  int LineIndex() const override { return 0; }
};

// One case in this process: decoding, then the query through the main window.
int RunCase(const Case& c, int runs) {
  static int argc = 1;
  static char name[] = "records_bench";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  ui::ScriptedMessages msgs;
  const std::string reply = c.reply();

  double ours = 0, reference = 0;
  if (!c.tooLarge && !Decoding(c, reply, runs, &ours, &reference)) return 1;

  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("picture"));
  TForm1::SetInstallFolder(dir.path());
  testhttp::CaptureServer server(testhttp::Answer("200 OK", reply));
  const std::string hosts = dir.filePath(QStringLiteral("hosts.ini")).toStdString();
  safefile::WriteFile(hosts, "[Service_Host]\r\nLine1=" + server.base() + "\r\nLine2=" + server.base() +
                                 "\r\nDownload=" + server.base() + "\r\n");
  auto* w = new TForm2();
  Form2 = w;
  if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);
  // The service and the session of the queries, in place of the login window's.
  CompanyIni ini(hosts);
  SetCurrentCompanyIni(&ini);
  Session session;
  SetCurrentSession(&session);
  Form18 = new TForm18();
  Form20 = new TForm20();
  Form21 = new TForm21();
  w->show();
  app.processEvents();
  msgs.Clear();

  // The window's event loop turns: the longest time between two turns of a 1 ms timer.
  QTimer beat;
  beat.setInterval(1);
  auto last = Clock::now();
  Clock::duration longest{};
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  RecordTable* rows = nullptr;
  std::function<void()> press;
  ui::VclTimer* timer = nullptr;
  switch (c.query) {
    case Query::Received:
      press = [w] { w->Button26Click(); };
      timer = w->Timer2;
      rows = w->ListView7Rows;
      w->PageControl1->setCurrentWidget(w->TabSheet8);
      break;
    case Query::Log:
      press = [w] { w->Button30Click(); };
      timer = w->Timer3;
      rows = w->ListView8Rows;
      w->PageControl1->setCurrentWidget(w->TabSheet6);
      break;
    case Query::Numbers: {
      records::CellRows one(records::kSendColumns);
      for (int i = 0; i < records::kSendColumns; ++i) one.Add(i == 0 ? "1" : "");
      w->ListView8Rows->SetRows(std::move(one));
      w->ListView8->selectRow(0);
      press = [w] { w->Button31Click(); };
      timer = w->Timer4;
      rows = Form18->ListView1Rows;
      // The numbers window is modal: it closes once its list is whole.
      auto* poll = new QTimer(&app);
      poll->setInterval(1);
      QObject::connect(poll, &QTimer::timeout, [poll] {
        if (Form18->isVisible() && Form18->ListView1Rows->Complete()) {
          poll->stop();
          Form18->Button2Click();
        }
      });
      poll->start();
      break;
    }
  }
  app.processEvents();
  const long before = StatusKib("VmRSS:");
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {  // the peak from here on
    std::fputs("5", f);
    std::fclose(f);
  }
  const auto start = Clock::now();
  press();
  beat.start();
  last = Clock::now();
  timer->Fire();
  while (!rows->Complete()) app.processEvents();
  app.processEvents();
  beat.stop();
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  const long peak = StatusKib("VmHWM:");

  int status = 0;
  const size_t want = c.tooLarge ? size_t{0} : [&] {
    switch (c.query) {
      case Query::Received: return records::ParseReceivedReply(reply, "demo").rows.Rows();
      case Query::Log: return records::ParseSendLogReply(reply).rows.Rows();
      case Query::Numbers: return records::ParseNumbersReply(reply).numbers.Rows();
    }
    return size_t{0};
  }();
  if (rows->Count() != want || static_cast<size_t>(rows->rowCount()) != want) {
    std::fprintf(stderr, "%s: the list holds %zu rows, not %zu\n", c.name, rows->Count(), want);
    status = 1;
  }
  const bool toldTooLarge =
      !msgs.Shown().empty() && msgs.LastText() == QStringLiteral("服务器返回的记录过大（超过4MB），无法显示！");
  if (c.tooLarge != toldTooLarge) {
    std::fprintf(stderr, "%s: %s\n", c.name, c.tooLarge ? "not told too large" : "told too large");
    status = 1;
  }
  const double blocked = std::chrono::duration<double>(longest).count();
  std::printf("%-26s %8.2f %10zu %9.2f %9.2f %6.2fx %9.1f %9.1f %8.1f  %s\n", c.name, reply.size() / 1048576.0, want,
              ours * 1e3, reference * 1e3, ours > 0 ? reference / ours : 0.0, blocked * 1e3, total * 1e3,
              (peak - before) / 1024.0, blocked < 0.1 && (peak - before) < 200 * 1024 ? "ok" : "OVER");
  std::fflush(stdout);
  SetCurrentSession(nullptr);
  SetCurrentCompanyIni(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Case> cases = Cases();
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
    const int i = std::atoi(argv[2]);
    if (i < 0 || i >= static_cast<int>(cases.size())) return 2;
    return RunCase(cases[static_cast<size_t>(i)], std::max(1, std::atoi(argv[3])));
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  // The windows need no screen: without a display they are drawn off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string load;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char b[128] = {};
    if (std::fgets(b, sizeof b, f)) load = b;
    std::fclose(f);
  }
  std::printf("load average: %s", load.c_str());
  std::printf("%-26s %8s %10s %9s %9s %7s %9s %9s %8s\n", "reply", "MiB", "rows", "ours ms", "ref ms", "ratio",
              "held ms", "total ms", "+MiB");
  std::fflush(stdout);
  int status = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string index = std::to_string(i), pairs = std::to_string(runs);
    char* args[] = {argv[0], const_cast<char*>("--case"), const_cast<char*>(index.c_str()),
                    const_cast<char*>(pairs.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 1;
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
      std::fprintf(stderr, "%s: failed\n", cases[i].name);
      status = 1;
    }
  }
  std::printf("ours, ref: median decoding times, the client's decoders and the plain reference; ratio: ref over ours\n"
              "held: the longest the window thread went without turning its event loop, from the press to the\n"
              "filled list (target: under 100 ms); total: the press to the filled list; +MiB: the peak memory of\n"
              "the query on top of the window (target: under 200 MiB)\n");
  return status;
}
