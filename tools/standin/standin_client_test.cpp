// The stand-in service driven through the client's own request builders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "company_ini.h"
#include "gbk.h"
#include "requests.h"
#include "safe_file.h"
#include "session.h"
#include "standin_server.h"
#include "standin_store.h"

namespace {

// Turns a UTF-8 literal into the GBK bytes the service compares against; a failed conversion fails
// the test, but whatever was written to out is still returned.
std::string G(const char* utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// A SessionSource whose answers the test sets directly; changing line steers which host the
// request builders use (0 is the first line, 1 the second, -1 none).
class FixedSession : public SessionSource {
 public:
  std::string UserName() const override { return user; }
  std::string Password() const override { return pass; }
  int LineIndex() const override { return line; }
  std::string user, pass;
  int line = 0;
};

// Each account is written as password|flag|balance: stopped (flag 0) gets code 2, and poor
// (balance 3) cannot pay for four numbers. The whole seed, names included, goes through G, so
// keywords and received texts are stored as GBK.
std::string Seed() {
  return G("[Accounts]\r\n"
           "demo=demo123|1|10000\r\n"
           "stopped=stop123|0|500\r\n"
           "poor=poor123|1|3\r\n"
           "odd=a&b=c+%|1|100\r\n"
           "[Keywords]\r\n1=赌博\r\n"
           "[Received]\r\ndemo=13800138000|2026-12-01 09:15:00|收到\r\n");
}

// Each test gets a fresh store, a server on a port the system picks, and a Company_Info.ini in its
// own temp directory; TearDown clears the global pointers before the server and files go away.
class StandinThroughRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/standin_clientXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string error;
    ASSERT_TRUE(store_.LoadSeed(Seed(), &error)) << error;
    server_ = std::make_unique<standin::Server>(&store_, standin::ServerOptions{});
    // Port 0 asks for any free port; Start returns the bound one, which base_ and every host line
    // are built from.
    port_ = server_->Start(0);
    ASSERT_GT(port_, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    // Both lines lead to the stand-in; the second through a path it does not serve.
    ASSERT_TRUE(safefile::WriteFile(dir_ + "/Company_Info.ini",
                                    "[Service_Host]\r\nLine1=" + base_ + "\r\nLine2=" + base_ +
                                        "nowhere/\r\nDownload=" + base_ + "\r\n"));
    ini_ = std::make_unique<CompanyIni>(dir_ + "/Company_Info.ini");
    // The request builders read these current pointers, so they must stay valid until TearDown
    // resets them to null.
    SetCurrentCompanyIni(ini_.get());
    SetCurrentSession(&session_);
  }
  void TearDown() override {
    SetCurrentSession(nullptr);
    SetCurrentCompanyIni(nullptr);
    // LoginCodes has already reset the server; resetting an empty unique_ptr does nothing.
    server_.reset();
    std::remove((dir_ + "/Company_Info.ini").c_str());
    std::remove((dir_ + "/card.qxm").c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_, base_;
  standin::Store store_;
  std::unique_ptr<standin::Server> server_;
  std::unique_ptr<CompanyIni> ini_;
  FixedSession session_;
  int port_ = 0;
};

TEST_F(StandinThroughRequests, LoginCodes) {
  struct Case {
    std::string user, pass, reply;
  } cases[] = {
      {"demo", "demo123", "3|10000"},
      {"demo", "demo123 ", "1|"},  // an encoded trailing blank reaches the service
      {"demo", "wrong", "1|"},
      {"nobody", "demo123", "1|"},
      {"stopped", "stop123", "2|"},
      {"odd", "a&b=c+%", "3|100"},  // encoded, so it does not split the form
  };
  // A 3 reply carries the balance; a 1 carries none, whether the password or the name is wrong.
  for (const Case& c : cases) EXPECT_EQ(requests::Get_balance(c.user, c.pass), c.reply) << c.user;

  session_.line = 1;
  EXPECT_EQ(requests::Get_balance("demo", "demo123"), requests::kErrorReply) << "404 on the second line";
  session_.line = -1;
  EXPECT_EQ(requests::Get_balance("demo", "demo123"), requests::kErrorReply) << "no line chosen";
  session_.line = 0;
  // With the server gone the connection fails, which the client also reports as kErrorReply.
  server_.reset();
  EXPECT_EQ(requests::Get_balance("demo", "demo123"), requests::kErrorReply) << "service down";
}

TEST_F(StandinThroughRequests, SmsCodes) {
  struct Case {
    const char* what;
    std::string user, pass, numbers, content, reply;
  } cases[] = {
      {"success", "demo", "demo123", "12345*13800138000|13912345678|", G("（1/2）你好"), "7|9997"},
      {"bad password", "demo", "x", "13800138000|", "hi", "1|"},
      {"disabled", "stopped", "stop123", "13800138000|", "hi", "2|"},
      {"insufficient balance", "poor", "poor123", "13800138000|13800138001|13800138002|13800138003|", "hi", "4|3"},
      {"bad number", "demo", "demo123", "1380013800|", "hi", "5|"},
      {"empty content", "demo", "demo123", "13800138000|", "\r\n", "6|"},
      {"keyword", "demo", "demo123", "13800138000|", G("赌博"), "9|" + G("赌博")},
      {"reply path", "demo", "demo123", "13800138000", G("好的\r\n谢谢"), "7|9996"},
  };
  // The cases share one balance and run in order: the first success leaves 9997, and the
  // reply-path case takes it to 9996, so reordering changes the expected replies.
  for (const Case& c : cases)
    EXPECT_EQ(requests::SendMessage(c.user, c.pass, c.numbers, c.content), c.reply) << c.what;
  std::string many;
  // 30001 numbers are over the limit and get code 8; this refused send is not stored, so only the
  // two successful sends are recorded.
  for (int i = 0; i < 30001; ++i) many += "13800138000|";
  EXPECT_EQ(requests::SendMessage("demo", "demo123", many, "hi"), "8|");
  // Content and numbers arrive as sent, line breaks included.
  auto recs = store_.Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].text, G("好的\r\n谢谢"));
  EXPECT_EQ(recs[0].numbers.size(), 3u);
}

TEST_F(StandinThroughRequests, MmsSendListAndDownload) {
  const std::string path = dir_ + "/card.qxm";
  std::string bytes;
  // Cycling i % 256 puts every byte value, NUL, CR and LF included, into the file.
  for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(i % 256);
  // A boundary-like text inside the file must not cut it.
  bytes += "\r\n----------\r\n--";
  ASSERT_TRUE(safefile::WriteFile(path, bytes));
  EXPECT_EQ(requests::SendMms("demo", "demo123", "13800138000|13912345678|", G("贺卡"), path), "7|9990");
  EXPECT_EQ(requests::SendMms("stopped", "stop123", "13800138000|", "t", path), "2|");
  EXPECT_EQ(requests::SendMms("demo", "demo123", "13800138000|", "", path), "6|");
  // An attachment that cannot be read ends as kErrorReply rather than a service code.
  EXPECT_EQ(requests::SendMms("demo", "demo123", "13800138000|", "t", dir_ + "/missing.qxm"), requests::kErrorReply);

  std::string log = requests::PostForm(base_, "softweb/Consumerlog.asp", {{"username", "demo"}, {"password", "demo123"}},
                                       15000, true);
  // The log reply is "4|", then an id up to the first "[**]", then fields separated by "[**]".
  ASSERT_EQ(log.rfind("4|", 0), 0u) << log;
  size_t kind = log.find("[**]" + G("彩信") + "[**]");
  ASSERT_NE(kind, std::string::npos) << log;
  // Adding 8 skips the two 4-byte "[**]" markers around the kind, so the name runs from there to
  // the next marker.
  size_t nameStart = kind + 8 + G("彩信").size();
  std::string name = log.substr(nameStart, log.find("[**]", nameStart) - nameStart);
  EXPECT_EQ(name.substr(name.size() - 4), ".qxm");

  std::string got;
  ASSERT_TRUE(requests::GetBytes(ini_->Download() + name, 15000, "", &got));
  EXPECT_EQ(got, bytes);
  // For a reply starting "4|17[**]", the id is "17".
  std::string id = log.substr(2, log.find("[**]") - 2);
  EXPECT_EQ(requests::PostForm(base_, "softweb/numberlist.asp",
                               {{"username", "demo"}, {"password", "demo123"}, {"id", id}}, 15000, true),
            "4|13800138000|13912345678|");
}

TEST_F(StandinThroughRequests, PasswordChangeRecordsAndNotice) {
  EXPECT_EQ(requests::ChangePassword("demo", "wrong", "n1"), "1|");
  EXPECT_EQ(requests::ChangePassword("stopped", "stop123", "n1"), "2|");
  EXPECT_EQ(requests::ChangePassword("demo", "demo123", " "), "4|");
  // The trailing blank reaches the service, which refuses the password; without it the change
  // succeeds, and the login with "n&1" shows the & arrived intact.
  EXPECT_EQ(requests::ChangePassword("demo", "demo123", "n&1 "), "4|");  // the blank arrives, and is refused
  EXPECT_EQ(requests::ChangePassword("demo", "demo123", "n&1"), "5|");
  EXPECT_EQ(requests::Get_balance("demo", "n&1"), "3|10000");

  // Received entries come back as number*time^text, each closed by "[$$]".
  EXPECT_EQ(requests::PostForm(base_, "softweb/receive.asp",
                               {{"username", "demo"}, {"password", "n&1"}, {"startime", "2026-12-01"},
                                {"endtime", "2026-12-31"}},
                               15000, true),
            "4|13800138000*2026-12-01 09:15:00^" + G("收到") + "[$$]");

  std::string notice;
  ASSERT_TRUE(requests::GetBytes(base_ + "softweb/message.txt", 6000, "", &notice));
  // No notice or release file was given, so the default notice is served and the archive path is
  // not.
  EXPECT_EQ(notice, standin::Server::DefaultNotice());
  EXPECT_FALSE(requests::GetBytes(base_ + "softweb/update/zq.rar", 6000, "", &notice));
}

}  // namespace
