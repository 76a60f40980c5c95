// The client's release-notice check: the upgrade offer as a table over the stored and the
// served version and the answer, fetch failures, the notice step, the rate step, and the
// notice window wired to the real windows.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TForm1.h"
#include "TForm17.h"
#include "TForm2.h"
#include "company_ini.h"
#include "forms.h"
#include "msgbox.h"
#include "notice_check.h"
#include "notice_offer.h"
#include "session.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::App;

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Puts ", " only between items and gives "" for an empty vector, so {"ask", "start", "end"}
// becomes "ask, start, end"; every log expectation in these tests is written in this form.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

// Fake hooks that log what the check does.
struct Fake {
  // The fetch hook copies body out even when fetchOk is false, so the case {false, "Version=7.0"}
  // shows that a reported failure wins over a usable body.
  bool fetchOk = true;
  std::string body;
  bool answerOk = false;
  bool updaterStarts = true;
  bool hideChecked = false;
  std::vector<std::string> log;
  std::vector<std::string> memo;
  // Counted on every fetch call, so a test can prove that the check stopped before fetching; the
  // unreadable-store test expects 0.
  int fetches = 0;

  // Every lambda captures this, so the Fake must outlive the returned Hooks for the whole run of
  // the check; callers keep the Fake on their own stack until the check returns.
  noticecheck::Hooks Hooks() {
    noticecheck::Hooks h;
    h.fetch = [this](std::string* b) {
      ++fetches;
      *b = body;
      return fetchOk;
    };
    h.fetchFailed = [this] { log.push_back("fetch failed"); };
    h.askUpgrade = [this] {
      log.push_back("ask");
      return answerOk;
    };
    h.startUpdater = [this] {
      // Logs which branch the updater took; after "start fails" the check is expected to call
      // updaterNotStarted ("cannot start") and go on as if the offer had been declined.
      log.push_back(updaterStarts ? "start" : "start fails");
      return updaterStarts;
    };
    h.updaterNotStarted = [this] { log.push_back("cannot start"); };
    h.endClient = [this] { log.push_back("end"); };
    h.setVersionLabel = [this](const std::string& v) { log.push_back("label " + v); };
    h.hideBoxChecked = [this] { return hideChecked; };
    // Only the line count goes into the log, for example "notice 2" for "one|two"; the lines
    // themselves are kept in memo.
    h.showNotice = [this](const std::vector<std::string>& lines) {
      log.push_back("notice " + std::to_string(lines.size()));
      memo = lines;
    };
    h.setRate = [this](const std::string& n) { log.push_back("rate " + n); };
    h.saveFailed = [this](const std::string&) { log.push_back("save failed"); };
    h.storeUnreadable = [this] { log.push_back("store unreadable"); };
    return h;
  }
};

class NoticeCheckTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; each test gets
  // a fresh directory that TearDown removes.
  void SetUp() override {
    char tmpl[] = "/tmp/notice_check_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ / "Notice_info.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An empty stored text means "no file": the file is removed, and Load is expected to succeed
  // even then, so a missing store counts as empty rather than unreadable.
  noticecheck::Outcome Run(const std::string& stored, Fake* fake) {
    if (stored.empty()) {
      fs::remove(path_);
    } else {
      WriteBytes(path_, stored);
    }
    notice::NoticeStore store;
    EXPECT_TRUE(store.Load(path_.string()));
    return noticecheck::Run(store, fake->Hooks());
  }

  fs::path dir_, path_;
};

// The served body always carries tag n2, rate 3 and the two content lines "one|two", which is why
// the tables expect "notice 2, rate 3".
std::string Notice(const std::string& version) {
  return "Version=" + version + "\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=one|two\r\n";
}

// Rows traced: stored " 7.0 " against served " 7.0" match after trimming, so no offer is made and
// the file is rewritten as "7.0"; "v6.8" against "V6.8" still asks, so the comparison keeps case;
// stored 7.1 against served 7.0 also asks, so any difference triggers the offer; with no file the
// stored version counts as 6.8, and that value is saved before the updater starts.
TEST_F(NoticeCheckTest, UpgradeOfferTable) {
  using O = noticecheck::Outcome;
  struct Case {
    const char* stored;  // "" = no file
    const char* served;
    bool ok;
    bool updaterStarts;
    O outcome;
    const char* log;
    const char* after;  // "" = file unchanged
  } cases[] = {
      {"", "6.8", false, true, O::kCurrent, "label 6.8, notice 2, rate 3",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=one|two\r\n\r\n"},
      {"[Notice_info]\r\nVersion= 7.0 \r\n", " 7.0", false, true, O::kCurrent,
       "label 7.0, notice 2, rate 3",
       "[Notice_info]\r\nVersion=7.0\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=one|two\r\n\r\n"},
      {"[Notice_info]\r\nVersion=6.8\r\n", "7.0", false, true, O::kDeclined,
       "ask, label 6.8, notice 2, rate 3",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=one|two\r\n\r\n"},
      {"[Notice_info]\r\nVersion=v6.8\r\n", "V6.8", false, true, O::kDeclined,
       "ask, label v6.8, notice 2, rate 3",
       "[Notice_info]\r\nVersion=v6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=one|two\r\n\r\n"},
      {"[Notice_info]\r\nVersion=7.1\r\n", "7.0", true, true, O::kUpgradeStarted, "ask, start, end", ""},
      {"", "7.0", true, true, O::kUpgradeStarted, "ask, start, end", "[Notice_info]\r\nVersion=6.8\r\n\r\n"},
      {"[Notice_info]\r\nVersion=6.8\r\n", "7.0", true, false, O::kDeclined,
       "ask, start fails, cannot start, label 6.8, notice 2, rate 3",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=one|two\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.served + (c.ok ? " OK" : " Cancel"));
    Fake f;
    f.body = Notice(c.served);
    f.answerOk = c.ok;
    f.updaterStarts = c.updaterStarts;
    EXPECT_EQ(Run(c.stored, &f), c.outcome);
    EXPECT_EQ(Join(f.log), c.log);
    // An empty after means the file must still hold exactly the stored bytes; when the updater
    // starts with a stored file present, nothing is saved.
    EXPECT_EQ(ReadBytes(path_), *c.after ? std::string(c.after) : std::string(c.stored));
  }
}

// Blank bodies, bodies without Version and an empty Version value all count as failed fetches,
// just like a failing hook.
TEST_F(NoticeCheckTest, FailedFetchStoresAndShowsNothing) {
  struct Case {
    bool ok;
    const char* body;
  } cases[] = {
      {false, ""}, {false, "Version=7.0"}, {true, ""}, {true, " \r\n\r\n "},
      {true, "Notice=n2\r\nmmstosms=3\r\nNoticecontent=x\r\nmore=1"}, {true, "Version=\r\nNotice=n2"},
  };
  // Each body is tried both with no file and with a stored notice, so a failed fetch must neither
  // create nor change the store; ReadBytes gives "<missing>" for an absent file.
  for (const char* stored : {"", "[Notice_info]\r\nNotice=n1\r\n"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(stored) + " / " + c.body);
      Fake f;
      f.fetchOk = c.ok;
      f.body = c.body;
      EXPECT_EQ(Run(stored, &f), noticecheck::Outcome::kFetchFailed);
      EXPECT_EQ(Join(f.log), "fetch failed");
      EXPECT_EQ(ReadBytes(path_), *stored ? std::string(stored) : std::string("<missing>"));
    }
  }
}

// Traced cases: " n2" and "n2 " match after trimming; a served notice without mmstosms keeps the
// stored 5, and with nothing stored 5 is written; an unticked box or a new tag shows the window;
// "a|b|" gives 3 lines because the trailing bar adds an empty one; a body without Noticecontent is
// saved but shows no window; keys in brackets, keys starting with ';', lines without '=' and empty
// keys are dropped.
TEST_F(NoticeCheckTest, NoticeStepAndRateStep) {
  struct Case {
    const char* what;
    const char* stored;
    const char* served;
    bool hide;
    const char* log;
    const char* after;
  } cases[] = {
      {"same tag, box ticked: nothing stored, rate from the notice",
       "[Notice_info]\r\nVersion=6.8\r\nNotice= n2\r\nmmstosms=5\r\n",
       "Version=6.8\r\nNotice=n2 \r\nmmstosms=3\r\nNoticecontent=a", true, "label 6.8, rate 3",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\n\r\n"},
      {"same tag, box ticked, notice without mmstosms keeps the stored value",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=5\r\n",
       "Version=6.8\r\nNotice=n2\r\nOther=1\r\nNoticecontent=a", true, "label 6.8, rate 5", ""},
      {"same tag, box ticked, nothing stored yet: default rate",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\n", "Version=6.8\r\nNotice=n2\r\nmmstosms=3\r\nx=a",
       true, "label 6.8, rate 5", "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=5\r\n\r\n"},
      {"same tag, box not ticked: shown again", "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\n",
       "Version=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=a", false, "label 6.8, notice 1, rate 3",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=a\r\n\r\n"},
      {"new tag, box ticked: shown", "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\n",
       "Version=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=a|b|", true, "label 6.8, notice 3, rate 3",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=a|b|\r\n\r\n"},
      {"three lines: stored, no window, the rate step still runs", "[Notice_info]\r\nVersion=6.8\r\n",
       "Version=6.8\r\nNotice=n2\r\nmmstosms=4", false, "label 6.8, rate 4",
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=4\r\n\r\n"},
      {"unstorable lines are left out", "[Notice_info]\r\nVersion=6.8\r\n",
       "Version=6.8\r\n[Evil]=1\r\n;x=2\r\nNoticecontent=t\r\nno equals\r\n=v", false,
       "label 6.8, notice 1, rate 5",
       "[Notice_info]\r\nVersion=6.8\r\nNoticecontent=t\r\nmmstosms=5\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake f;
    f.body = c.served;
    f.hideChecked = c.hide;
    // The outcome is not checked here, only the log and the bytes left on disk.
    Run(c.stored, &f);
    EXPECT_EQ(Join(f.log), c.log);
    EXPECT_EQ(ReadBytes(path_), *c.after ? std::string(c.after) : std::string(c.stored));
  }
}

// A store file that is there but cannot be read (a FIFO) stops the check before the fetch,
// with one message, and is never saved over.
TEST_F(NoticeCheckTest, UnreadableStoreStopsTheCheck) {
  ASSERT_TRUE(testsupport::MakeFifo(path_));
  notice::NoticeStore store;
  // loaded starts as true, so the following check passes only if Load itself reported failure.
  bool loaded = true;
  ASSERT_TRUE(testsupport::ReturnsDespiteFifo(path_, [&] { loaded = store.Load(path_.string()); }));
  EXPECT_FALSE(loaded);
  Fake f;
  f.body = Notice("7.0");
  f.answerOk = true;
  EXPECT_EQ(noticecheck::Run(store, f.Hooks()), noticecheck::Outcome::kStoreUnreadable);
  EXPECT_EQ(Join(f.log), "store unreadable");
  EXPECT_EQ(f.fetches, 0);
  EXPECT_TRUE(testsupport::IsFifo(path_));
}

// The directory "gone" does not exist, so Load treats the file as missing and succeeds, while
// every save fails; the log shows a single "save failed" and the run still ends as kCurrent with
// every later step done.
TEST_F(NoticeCheckTest, SaveFailureIsToldOnce) {
  notice::NoticeStore store;
  ASSERT_TRUE(store.Load((dir_ / "gone" / "Notice_info.ini").string()));  // every save fails
  Fake f;
  f.body = Notice("6.8");
  EXPECT_EQ(noticecheck::Run(store, f.Hooks()), noticecheck::Outcome::kCurrent);
  EXPECT_EQ(Join(f.log), "save failed, label 6.8, notice 2, rate 3");
}

// Each piece gets four leading spaces and "\n\r\n\r" appended; empty text gives no lines, while
// "a||b" and "a|" give empty pieces in the middle or at the end.
TEST(NoticeLines, SplitAtBarsStepsOverGbk) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"    one\n\r\n\r"}},
      {"a||b", {"    a\n\r\n\r", "    \n\r\n\r", "    b\n\r\n\r"}},
      {"a|", {"    a\n\r\n\r", "    \n\r\n\r"}},
      {"\x81\x7C|x", {"    \x81\x7C\n\r\n\r", "    x\n\r\n\r"}},  // 0x7C as a trail byte is no bar
  };
  for (const Case& c : cases) EXPECT_EQ(noticecheck::NoticeLines(c.text), c.lines) << c.text;
}

// One canned HTTP answer on 127.0.0.1, for the real fetch hook.
class OneShotServer {
 public:
  // The address is zero-initialised, so sin_port is 0 and the kernel picks a free port, which
  // getsockname reads back into port_; body is copied into the thread.
  explicit OneShotServer(std::string body) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this, body] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      // Reads until the blank line that ends the headers, or until the peer closes; the request is
      // kept so a test can check the request line.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      request_ = req;
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
      send(c, answer.data(), answer.size(), 0);
      close(c);
    });
  }
  // shutdown comes before join so that a thread still blocked in accept, when no client ever
  // connected, returns through the c < 0 path.
  ~OneShotServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  std::string Request() const { return request_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

// A session source with empty credentials and a line index that tests set; it starts at 1.
class FixedLine : public SessionSource {
 public:
  std::string UserName() const override { return ""; }
  std::string Password() const override { return ""; }
  int LineIndex() const override { return line; }
  int line = 1;
};

class NoticeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char tmpl[] = "/tmp/notice_window_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Both globals are reset before ini_ and any stack FixedLine go away, so later tests never reach
  // freed objects.
  void TearDown() override {
    SetCurrentCompanyIni(nullptr);
    SetCurrentSession(nullptr);
    fs::remove_all(dir_);
  }
  // Each call replaces ini_, and the global is pointed at the new object right after, so it never
  // keeps the old one.
  void Company(const std::string& text) {
    WriteBytes(dir_ / "Company_Info.ini", text);
    ini_ = std::make_unique<CompanyIni>((dir_ / "Company_Info.ini").string());
    SetCurrentCompanyIni(ini_.get());
  }
  fs::path dir_;
  std::unique_ptr<CompanyIni> ini_;
};

// Only the exact lowercase "hide" under key boo ticks the box: "HIDE", other keys and a missing
// section all leave it unticked. Building the window writes nothing, while toggling writes
// boo=hide or boo=show.
TEST_F(NoticeWindowTest, BoxFollowsTheSettingsFile) {
  struct Case {
    const char* section;
    bool checked;
  } cases[] = {
      {"[showNotic]\r\nboo=hide\r\n", true},   {"[showNotic]\r\nboo=show\r\n", false},
      {"[showNotic]\r\nboo=HIDE\r\n", false},  {"[showNotic]\r\nx=hide\r\nboo=show\r\n", true},
      {"[showNotic]\r\n", false},              {"", false},
  };
  for (const Case& c : cases) {
    Company(std::string("[Create_Line]\r\nline_index=0\r\n") + c.section);
    TForm17 w;
    EXPECT_EQ(w.CheckBox1->isChecked(), c.checked) << c.section;
    EXPECT_EQ(ReadBytes(dir_ / "Company_Info.ini"), std::string("[Create_Line]\r\nline_index=0\r\n") + c.section)
        << "creation writes nothing";
  }
  Company("[Create_Line]\r\nline_index=0\r\n");
  TForm17 w;
  w.CheckBox1->setChecked(true);
  EXPECT_EQ(ReadBytes(dir_ / "Company_Info.ini"),
            "[Create_Line]\r\nline_index=0\r\n\r\n[showNotic]\r\nboo=hide\r\n\r\n");
  w.CheckBox1->setChecked(false);
  EXPECT_EQ(ini_->ReadString("showNotic", "boo", ""), "show");
  EXPECT_EQ(w.windowTitle(), QStringLiteral("系统公告"));
  EXPECT_EQ(w.size(), QSize(318, 187));
}

TEST_F(NoticeWindowTest, CheckThroughTheWindowsAndARealFetch) {
  const std::string notice =
      "Version=6.8\r\nNotice=n2\r\nmmstosms=4\r\n"
      "Noticecontent=\xB1\xBE\xCF\xB5\xCD\xB3\xD2\xD1\xC9\xFD\xBC\xB6\xA1\xA3|\xC7\xEB\xB8\xFC\xD0\xC2\xA1\xA3\r\n";
  OneShotServer server(notice);
  std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  // Line1 points at port 1 and Line2 at the local server; the test expects the request to arrive
  // at the server, with line index 1 from FixedLine.
  Company("[Service_Host]\r\nLine1=http://127.0.0.1:1/\r\nLine2=" + base + "\r\n[showNotic]\r\nboo=hide\r\n");
  TForm1::SetInstallFolder(QString::fromStdString(dir_.string()));
  ui::ScriptedMessages startup;
  Form2 = new TForm2();
  if (Form1) Form1->Timer1->SetEnabled(false);
  // The login window set up its own store and session; this test chooses the line.
  FixedLine line;
  SetCurrentSession(&line);
  SetCurrentCompanyIni(ini_.get());
  // Made after the settings file is current, so the box starts ticked from boo=hide.
  Form17 = new TForm17();
  EXPECT_TRUE(Form17->CheckBox1->isChecked());
  WriteBytes(dir_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\n");
  notice::NoticeStore store;
  ASSERT_TRUE(store.Load((dir_ / "Notice_info.ini").string()));

  // Answers the notice window once it is open (the fetch runs its own event loop first).
  bool shownModal = false;
  // Polls every 5 ms and stops on its first visible tick, so the window is accepted only once;
  // accepting ends the modal showing and lets Run return.
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (!Form17->isVisible()) return;
    answer.stop();
    shownModal = Form17->isModal();
    if (const char* grab = getenv("SUITE_GRAB_DIR")) {
      Form17->grab().save(QString::fromUtf8(grab) + "/tform17_notice.png");
    }
    Form17->accept();
  });
  answer.start();
  ui::ScriptedMessages msgs;
  // The notice carries a new tag, so it is shown although the box was ticked. After showing, the
  // box is expected unticked with boo=show saved, the label to read "V 6.8" and the rate text to
  // use 4.
  EXPECT_EQ(noticecheck::Run(store, ClientNoticeHooks()), noticecheck::Outcome::kCurrent);
  EXPECT_TRUE(msgs.Shown().empty()) << msgs.LastText().toStdString();
  EXPECT_NE(server.Request().find("GET /softweb/message.txt HTTP/1.1\r\n"), std::string::npos);
  EXPECT_TRUE(shownModal);
  EXPECT_EQ(Form2->Label2->text(), QStringLiteral("V 6.8"));
  EXPECT_EQ(Form2->Label24->text(), QStringLiteral("本系统发送短信彩信共享剩余条数，每发一条彩信将扣除4条短信"));
  EXPECT_EQ(Form17->Memo1->toPlainText(),
            QStringLiteral("    本系统已升级。\n\n    请更新。\n"));
  EXPECT_FALSE(Form17->CheckBox1->isChecked());
  EXPECT_EQ(ini_->ReadString("showNotic", "boo", ""), "show");
  // The stored content is the served bytes unchanged: 14 is the length of "Noticecontent=", and
  // the extra 2 in 16 drops the trailing "\r\n".
  EXPECT_EQ(ReadBytes(dir_ / "Notice_info.ini"),
            "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=4\r\nNoticecontent=" +
                notice.substr(notice.find("Noticecontent=") + 14, notice.size() - notice.find("Noticecontent=") - 16) +
                "\r\n\r\n");
}

// Through the real hooks an unreadable store yields exactly one message box, and the FIFO is left
// in place.
TEST_F(NoticeWindowTest, UnreadableStoreIsToldOnce) {
  const fs::path path = dir_ / "Notice_info.ini";
  ASSERT_TRUE(testsupport::MakeFifo(path));
  notice::NoticeStore store;
  ASSERT_TRUE(testsupport::ReturnsDespiteFifo(path, [&] { store.Load(path.string()); }));
  ui::ScriptedMessages msgs;
  EXPECT_EQ(noticecheck::Run(store, ClientNoticeHooks()), noticecheck::Outcome::kStoreUnreadable);
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("无法读取Notice_info.ini，本次不检查新版本。"));
  EXPECT_TRUE(testsupport::IsFifo(path));
}

// Both lines point at port 1 on the loopback address, with line index 0; one message with only an
// Ok button is expected, and no store file is created.
TEST_F(NoticeWindowTest, UnreachableServiceSaysSoOnce) {
  Company("[Service_Host]\r\nLine1=http://127.0.0.1:1/\r\nLine2=http://127.0.0.1:1/\r\n");
  FixedLine line;
  line.line = 0;
  SetCurrentSession(&line);
  notice::NoticeStore store;
  ASSERT_TRUE(store.Load((dir_ / "Notice_info.ini").string()));
  ui::ScriptedMessages msgs;
  EXPECT_EQ(noticecheck::Run(store, ClientNoticeHooks()), noticecheck::Outcome::kFetchFailed);
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("网络异常，请检查网络！"));
  EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::Ok);
  EXPECT_FALSE(fs::exists(dir_ / "Notice_info.ini"));
}

}  // namespace

namespace {

// The executable file is expected to start; a path inside a missing directory and a file present
// without execute permission are both expected to report false.
TEST(UpdaterStart, ReportsWhetherTheProgramStarted) {
  char tmpl[] = "/tmp/updater_start_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  WriteBytes(dir / "Aptrove", "not a program");  // present but not executable
  struct Case {
    std::string program;
    bool started;
  } cases[] = {
      {"/bin/true", true},
      {(dir / "missing" / "Aptrove").string(), false},
      {(dir / "Aptrove").string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartUpdaterHook(c.program), c.started) << c.program;
  fs::remove_all(dir);
}

}  // namespace
