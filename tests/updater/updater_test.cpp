// The updater's window and flow with fake transfers: fetch, version decision, download
// outcome, extraction outcome and what is stored; the host choice; the progress sweep;
// damaged releases through the real extraction; the window while the archive is checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "../platform/rar_writer.h"
#include "../platform/release_archives.h"
#include "TForm1.h"
#include "event_spin.h"
#include "msgbox.h"
#include "rar_extract.h"
#include "updater_core.h"
#include "test_support.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::App;

using testsupport::ReadBytes;

using testsupport::WriteBytes;

const char kNotice[] =
    "Version= 7.0 \r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=para1|para2\r\n Extra = x \r\n";

TEST(UpdaterHost, CreateLineChoosesTheHost) {
  struct Case {
    const char* section;  // the Create_Line section as written, or "" for none
    const char* host;
  } cases[] = {
      {"[Create_Line]\r\nline_index=-1\r\nline_name=a\r\n", "http://one/"},
      {"[Create_Line]\r\nline_index=0\r\n", "http://one/"},
      {"[Create_Line]\r\nline_index=1\r\n", "http://two/"},
      {"[Create_Line]\r\nline_index=5\r\n", "http://two/"},
      {"[Create_Line]\r\nline_name=x\r\nline_index=1\r\n", "http://one/"},  // first value counts
      {"", "http://one/"},
      {"[Create_Line]\r\n", "http://one/"},
      {"[Create_Line]\r\nline_index=abc\r\n", "http://one/"},
  };
  for (const Case& c : cases) {
    IniStore ini;
    ini.LoadText(std::string("[Service_Host]\r\nLine1=http://one/\r\nLine2=http://two/\r\n") + c.section);
    EXPECT_EQ(updater::ServiceHostFrom(ini), c.host) << c.section;
  }
  IniStore bad;
  bad.LoadText("[Service_Host]\r\nLine1=ftp://one/\r\nLine2=http://two\r\n[Create_Line]\r\nline_index=0\r\n");
  EXPECT_EQ(updater::ServiceHostFrom(bad), "");
}

class UpdaterFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(tmp_.Valid());
    WriteCompany();
  }
  void WriteCompany() {
    WriteBytes(dir_ / "Company_Info.ini",
               "[Create_Form_Caption]\r\ncaption=\xB6\xCC\xD0\xC5\r\n"  // 短信
               "[Service_Host]\r\nLine1=http://127.0.0.1:9/\r\nLine2=http://127.0.0.2:9/\r\n"
               "[Create_Line]\r\nline_index=1\r\n");
  }

  // Runs the window to its end, ticking the timer as the event loop would.
  void RunToEnd(TForm1* f) {
    for (int i = 0; i < 20000 && !f->Ended(); ++i) {
      f->Timer1Timer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(f->Ended());
  }

  testsupport::TempFolder tmp_{"updater_test"};
  const fs::path dir_ = tmp_.Path();
};

// The download waits until the test lets it go.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  // True once opened; false when cancelled or after ms.
  bool Wait(const std::function<bool()>& cancelled, int ms = 60000) {
    std::unique_lock<std::mutex> l(m);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!open && !cancelled() && std::chrono::steady_clock::now() < until) {
      cv.wait_for(l, std::chrono::milliseconds(5));
    }
    return open;
  }
};

// What a fake extraction that succeeds does with the files given beside the archive.
bool PutInPlace(const std::string& dest, const updater::Files& alongside) {
  for (const auto& [rel, bytes] : alongside) WriteBytes(fs::path(dest) / rel, bytes);
  return true;
}

// Transfers that serve kNotice and download at once; the extraction is extract.
updater::Deps DownloadedDeps(std::function<bool(const std::function<bool()>& cancelled)> extract) {
  updater::Deps d;
  d.fetchNotice = [](const std::string&, std::string* body) {
    *body = kNotice;
    return true;
  };
  d.downloadFile = [](const std::string&, const std::string&, const std::function<bool()>&) { return true; };
  d.extractArchive = [extract](const std::string&, const std::string& dest, const updater::Files& alongside,
                               std::string*, const std::function<bool()>& cancelled) {
    return extract(cancelled) && PutInPlace(dest, alongside);
  };
  return d;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  std::atomic<int> paints{0};
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

using testsupport::SpinFor;
using testsupport::SpinUntil;

// Transfers that serve kNotice and download once the gate opens; a cancel is noted and
// extractions counted.
updater::Deps GatedDeps(Gate* gate, std::atomic<bool>* sawCancel, std::atomic<int>* extractions) {
  updater::Deps d;
  d.fetchNotice = [](const std::string&, std::string* body) {
    *body = kNotice;
    return true;
  };
  d.downloadFile = [=](const std::string&, const std::string&, const std::function<bool()>& cancelled) {
    bool ok = gate->Wait(cancelled);
    if (cancelled()) *sawCancel = true;
    return ok;
  };
  d.extractArchive = [=](const std::string&, const std::string& dest, const updater::Files& alongside, std::string*,
                         const std::function<bool()>&) {
    ++*extractions;
    return PutInPlace(dest, alongside);
  };
  return d;
}

TEST_F(UpdaterFlowTest, OutcomesTable) {
  const std::string withVersion = "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\nmmstosms=5\r\n\r\n";
  const std::string withoutVersion = "[Notice_info]\r\nNotice=n1\r\n\r\n";
  struct Case {
    const char* what;
    std::string stored;
    bool fetchOk;
    std::string body;
    bool downloadOk;
    bool extractOk;
    // expected
    QString message;
    QString caption;
    bool downloads;
    bool extracts;
    std::string storedAfter;  // "" = unchanged
  };
  std::vector<Case> cases = {
      {"fetch fails", withVersion, false, "", true, true, "网络异常，请检查网络！", "提醒", false, false, ""},
      {"empty notice", withoutVersion, true, " \r\n ", true, true, "网络异常，请检查网络！", "提醒", false, false, ""},
      {"no Version line", withoutVersion, true, "Notice=n2\r\nmmstosms=3", true, true,
       "网络异常，请检查网络！", "提醒", false, false, ""},
      {"same version", "[Notice_info]\r\nVersion= 7.0\r\n\r\n", true, kNotice, true, true,
       "当前已经是最新版本，系统不用升级", "提醒", false, false, ""},
      {"download fails", withVersion, true, kNotice, false, true,
       "网络异常，下在更新文件失败，请检查网络！", "提醒", true, false, ""},
      {"download fails, no stored version", withoutVersion, true, kNotice, false, true,
       "网络异常，下在更新文件失败，请检查网络！", "提醒", true, false, ""},
      {"extraction fails", withVersion, true, kNotice, true, false,
       "软件解压失败，请手动解压update.rar文件", "提醒", true, true, ""},
      {"success", withVersion, true, kNotice, true, true, "软件升级成功", "恭喜", true, true,
       "[Notice_info]\r\nVersion=7.0\r\nNotice=n1\r\nmmstosms=3\r\nExtra=x\r\n\r\n"},
      {"success, no stored version", withoutVersion, true, kNotice, true, true, "软件升级成功", "恭喜",
       true, true, "[Notice_info]\r\nNotice=n1\r\nVersion=7.0\r\nmmstosms=3\r\nExtra=x\r\n\r\n"},
      {"two Version lines: the first is compared and recorded", withVersion, true,
       "Version=7.0\r\nVersion=6.8\r\nmmstosms=3", true, true, "软件升级成功", "恭喜", true, true,
       "[Notice_info]\r\nVersion=7.0\r\nNotice=n1\r\nmmstosms=3\r\n\r\n"},
      {"two Version lines, the first installed", "[Notice_info]\r\nVersion=7.0\r\n\r\n", true,
       "Version=7.0\r\nVersion=6.8", true, true, "当前已经是最新版本，系统不用升级", "提醒", false, false, ""},
      {"older version is an upgrade too", "[Notice_info]\r\nVersion=7.1\r\n\r\n", true, kNotice, true,
       true, "软件升级成功", "恭喜", true, true,
       "[Notice_info]\r\nVersion=7.0\r\nmmstosms=3\r\nExtra=x\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir_ / "Notice_info.ini", c.stored);
    std::vector<std::string> fetched, downloaded, extracted;
    updater::Deps d;
    d.fetchNotice = [&](const std::string& url, std::string* body) {
      fetched.push_back(url);
      *body = c.body;
      return c.fetchOk;
    };
    d.downloadFile = [&](const std::string& url, const std::string& file, const std::function<bool()>&) {
      // The new version is not yet recorded while the archive downloads.
      EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), c.stored);
      downloaded.push_back(url + " > " + file);
      return c.downloadOk;
    };
    d.extractArchive = [&](const std::string& archive, const std::string& dest, const updater::Files& alongside,
                           std::string*, const std::function<bool()>&) {
      extracted.push_back(archive + " > " + dest);
      return c.extractOk && PutInPlace(dest, alongside);
    };
    ui::ScriptedMessages msgs;
    TForm1 f(dir_.string(), d);
    RunToEnd(&f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("短信下载器"));
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], "http://127.0.0.2:9/softweb/message.txt");
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, c.message);
    EXPECT_EQ(msgs.Shown()[0].caption, c.caption);
    EXPECT_EQ(msgs.Shown()[0].icon, ui::MsgIcon::Question);
    EXPECT_EQ(downloaded.size(), c.downloads ? 1u : 0u);
    if (c.downloads) {
      EXPECT_EQ(downloaded[0], "http://127.0.0.2:9/softweb/update/zq.rar > " + (dir_ / "update.rar").string());
      EXPECT_EQ(f.ProgressBar1->value(), 100);
    }
    EXPECT_EQ(extracted.size(), c.extracts ? 1u : 0u);
    if (c.extracts) {
      EXPECT_EQ(extracted[0], (dir_ / "update.rar").string() + " > " + dir_.string());
    }
    EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), c.storedAfter.empty() ? c.stored : c.storedAfter);
    EXPECT_EQ(f.Label1->text(), c.storedAfter.empty() ? QStringLiteral("正在升级软件，请稍候.......")
                                                      : QStringLiteral("恭喜,软件升级成功!"));
  }
}

TEST_F(UpdaterFlowTest, ThrowingTransfersCountAsFailures) {
  WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n");
  updater::Deps d;
  d.fetchNotice = [](const std::string&, std::string* body) {
    *body = kNotice;
    return true;
  };
  d.downloadFile = [](const std::string&, const std::string&, const std::function<bool()>&) -> bool {
    throw std::runtime_error("socket");
  };
  ui::ScriptedMessages msgs;
  TForm1 f(dir_.string(), d);
  RunToEnd(&f);
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("网络异常，下在更新文件失败，请检查网络！"));
}

TEST_F(UpdaterFlowTest, BarSweepsWhileDownloadingAndClosingCancels) {
  WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n");
  Gate gate;
  std::atomic<bool> sawCancel{false};
  std::atomic<int> extractions{0};
  updater::Deps d = GatedDeps(&gate, &sawCancel, &extractions);
  ui::ScriptedMessages msgs;
  {
    auto f = std::make_unique<TForm1>(dir_.string(), d);
    ASSERT_FALSE(f->Ended());
    EXPECT_TRUE(f->Timer1->Enabled());
    EXPECT_EQ(f->Timer1->Interval(), 50);
    std::vector<int> seen;
    for (int i = 0; i < 103; ++i) {
      f->Timer1Timer();
      seen.push_back(f->ProgressBar1->value());
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[99], 100);
    EXPECT_EQ(seen[100], 0);  // wraps after the maximum
    EXPECT_EQ(seen[102], 2);
    EXPECT_TRUE(msgs.Shown().empty());

    for (int i = 0; i < 38; ++i) f->Timer1Timer();
    EXPECT_EQ(f->ProgressBar1->value(), 40);
    f->show();
    QApplication::processEvents();
    if (const char* grab = getenv("SUITE_GRAB_DIR")) {
      f->grab().save(QString::fromUtf8(grab) + "/aptrove_downloading.png");
    }
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f->size(), QSize(354, 84));
    // Closing the window mid-download: the worker is told to stop and is waited for.
  }
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(msgs.Shown().empty());
}

// The user closes the window 100 ms into the download: the program ends there. The
// download is abandoned, nothing is extracted and nothing is stored, although the
// download would have succeeded.
TEST_F(UpdaterFlowTest, ClosingTheWindowAbandonsTheUpgrade) {
  const std::string stored = "[Notice_info]\r\nVersion=6.8\r\n";
  WriteBytes(dir_ / "Notice_info.ini", stored);
  Gate gate;
  std::atomic<bool> sawCancel{false};
  std::atomic<int> extractions{0};
  ui::ScriptedMessages msgs;
  TForm1 f(dir_.string(), GatedDeps(&gate, &sawCancel, &extractions));
  ASSERT_FALSE(f.Ended());
  f.show();
  SpinFor(100);
  EXPECT_TRUE(f.close());
  gate.Open();
  EXPECT_TRUE(SpinUntil([&] { return f.Ended(); }));
  SpinFor(500);  // ten ticks of the bar's timer, had it gone on
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.Timer1->Enabled());
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(extractions, 0);
  EXPECT_TRUE(msgs.Shown().empty()) << msgs.LastText().toStdString();
  EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), stored);
  EXPECT_EQ(f.Label1->text(), QStringLiteral("正在升级软件，请稍候......."));
}

// Damaged, truncated and empty releases through the window and the real extraction: each
// ends with the extraction message, the installation byte-identical and the notice not
// stored. A good release through the same road succeeds.
TEST_F(UpdaterFlowTest, DamagedReleasesEndAsExtractionFailures) {
  const std::string stored = "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\nmmstosms=5\r\n\r\n";
  WriteBytes(dir_ / "Notice_info.ini", stored);
  fs::create_directories(dir_ / "testdir");
  for (const char* f : {"test.txt", "testdir/test.txt", "helloworld.txt", "test.bin", "test1.bin",
                        "smsdesk", "LibarchiveAddingTest.html"}) {
    WriteBytes(dir_ / f, std::string("old ") + f);
  }
  auto installation = [&] {
    auto m = releasearchives::Snapshot(dir_);
    m.erase("update.rar");
    return m;
  };
  const auto before = installation();
  std::vector<releasearchives::Case> cases = releasearchives::DamagedArchives();
  cases.push_back({"good", releasearchives::FixtureBytes("rar5_multiple_files.rar"), {}});
  for (const releasearchives::Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool good = c.what == "good";
    updater::Deps d = updater::RealDeps();
    d.fetchNotice = [](const std::string&, std::string* body) {
      *body = kNotice;
      return true;
    };
    d.downloadFile = [&](const std::string&, const std::string& file, const std::function<bool()>&) {
      WriteBytes(file, c.bytes);
      return true;
    };
    ui::ScriptedMessages msgs;
    TForm1 f(dir_.string(), d);
    RunToEnd(&f);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    if (good) {
      EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("软件升级成功"));
      EXPECT_EQ(ReadBytes(dir_ / "test1.bin").size(), 4096u);
      EXPECT_NE(ReadBytes(dir_ / "Notice_info.ini"), stored);
      continue;
    }
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("软件解压失败，请手动解压update.rar文件"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("正在升级软件，请稍候......."));
    EXPECT_EQ(installation(), before);
    EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), stored);
    EXPECT_EQ(ReadBytes(dir_ / "update.rar"), c.bytes) << "the archive stays";
  }
}

// The check and the extraction run off the window thread: while a long one runs the
// window paints, the bar stays full and no message is shown; then the outcome comes.
TEST_F(UpdaterFlowTest, WindowPaintsWhileTheArchiveIsChecked) {
  WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n");
  Gate gate;
  std::atomic<bool> started{false};
  updater::Deps d = DownloadedDeps([&](const std::function<bool()>& cancelled) {
    started = true;
    return gate.Wait(cancelled, 5000);  // on the window thread, this would freeze it 5 s
  });
  ui::ScriptedMessages msgs;
  TForm1 f(dir_.string(), d);
  PaintCounter counter;
  f.installEventFilter(&counter);
  f.show();
  SpinUntil([&] { return started.load(); });
  ASSERT_TRUE(started);
  const int paints = counter.paints;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 400) {
    f.update();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_GE(counter.paints - paints, 5);
  EXPECT_EQ(f.ProgressBar1->value(), 100);
  EXPECT_FALSE(f.Ended());
  EXPECT_TRUE(msgs.Shown().empty());
  gate.Open();
  SpinUntil([&] { return f.Ended(); });
  ASSERT_TRUE(f.Ended());
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("软件升级成功"));
}

// Closing the window while the archive is checked stops the check: nothing is stored and
// no message comes. Should the files already be in place, the new version is recorded.
TEST_F(UpdaterFlowTest, ClosingWhileTheArchiveIsChecked) {
  const std::string stored = "[Notice_info]\r\nVersion=6.8\r\n";
  for (bool alreadyInPlace : {false, true}) {
    SCOPED_TRACE(alreadyInPlace);
    WriteBytes(dir_ / "Notice_info.ini", stored);
    std::atomic<bool> started{false}, sawCancel{false};
    updater::Deps d = DownloadedDeps([&](const std::function<bool()>& cancelled) {
      started = true;
      for (int i = 0; i < 2500 && !cancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      sawCancel = cancelled();
      return alreadyInPlace;
    });
    ui::ScriptedMessages msgs;
    TForm1 f(dir_.string(), d);
    f.show();
    SpinUntil([&] { return started.load(); });
    ASSERT_TRUE(started);
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.Ended());
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(msgs.Shown().empty());
    if (alreadyInPlace) {
      EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), "[Notice_info]\r\nVersion=7.0\r\nmmstosms=3\r\nExtra=x\r\n\r\n");
    } else {
      EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), stored);
    }
  }
}

// An update killed after its commit, before any file was replaced: the next updater
// finishes it before it reads the store, and so finds the new version installed.
TEST_F(UpdaterFlowTest, UpdateKilledMidwayIsFinishedBeforeTheStoreIsRead) {
  WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n\r\n");
  WriteBytes(dir_ / "smsdesk", "old");
  WriteBytes(dir_ / "update.rar", rarwriter::Rar4({rarwriter::File("smsdesk", "new")}));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    extract::Options o;
    o.alongside = {{"Notice_info.ini", "[Notice_info]\r\nVersion=7.0\r\n\r\n"}};
    o.failStep = [](extract::Step step, const std::string&) {
      if (step == extract::Step::kReplace) raise(SIGKILL);
      return false;
    };
    extract::ExtractRar((dir_ / "update.rar").string(), dir_.string(), o);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(ReadBytes(dir_ / "smsdesk"), "old");
  updater::Deps d = DownloadedDeps([](const std::function<bool()>&) { return true; });
  ui::ScriptedMessages msgs;
  TForm1 f(dir_.string(), d);
  RunToEnd(&f);
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("当前已经是最新版本，系统不用升级"));
  EXPECT_EQ(ReadBytes(dir_ / "smsdesk"), "new");
  EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"), "[Notice_info]\r\nVersion=7.0\r\n\r\n");
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_NE(e.path().filename().string().rfind(".staging-", 0), 0u) << e.path();
  }
}

// One updater at a time: while another holds the installation, a second one ends with a
// message before it fetches anything or touches what the first is doing.
TEST_F(UpdaterFlowTest, SecondUpdaterEndsAtOnce) {
  WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n\r\n");
  fs::create_directory(dir_ / ".staging-Ab12Cd");
  extract::UpdateLock first;
  ASSERT_TRUE(first.TryLock(dir_.string()));
  int fetches = 0;
  updater::Deps d;
  d.fetchNotice = [&](const std::string&, std::string*) { return ++fetches, false; };
  ui::ScriptedMessages msgs;
  TForm1 f(dir_.string(), d);
  RunToEnd(&f);
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("升级程序已在运行。"));
  EXPECT_EQ(fetches, 0);
  EXPECT_TRUE(fs::is_directory(dir_ / ".staging-Ab12Cd"));
}

// A store that is there but cannot be read (a FIFO) stops the updater before the fetch,
// with a message, and is never saved over.
TEST_F(UpdaterFlowTest, UnreadableStoreStopsTheUpdater) {
  for (const char* name : {"Notice_info.ini", "Company_Info.ini"}) {
    SCOPED_TRACE(name);
    fs::remove(dir_ / "Company_Info.ini");
    fs::remove(dir_ / "Notice_info.ini");
    WriteCompany();
    WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nNotice=n1\r\n");
    fs::remove(dir_ / name);
    ASSERT_TRUE(testsupport::MakeFifo(dir_ / name));
    int fetches = 0, downloads = 0;
    updater::Deps d;
    d.fetchNotice = [&](const std::string&, std::string* body) {
      ++fetches;
      *body = kNotice;
      return true;
    };
    d.downloadFile = [&](const std::string&, const std::string&, const std::function<bool()>&) {
      ++downloads;
      return true;
    };
    d.extractArchive = [](const std::string&, const std::string&, const updater::Files&, std::string*,
                          const std::function<bool()>&) { return true; };
    ui::ScriptedMessages msgs;
    TForm1 f(dir_.string(), d);
    RunToEnd(&f);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("无法读取%1，升级已停止。").arg(QString::fromLatin1(name)));
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(downloads, 0);
    EXPECT_TRUE(testsupport::IsFifo(dir_ / name));
  }
}

}  // namespace
