// The stand-in service driven over loopback HTTP, the way the suite's clients speak to it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gbk.h"
#include "safe_file.h"
#include "standin_server.h"
#include "standin_store.h"

namespace {

using standin::Fields;

// The EXPECT makes a test fail if a literal cannot be converted, instead of comparing against an
// empty string.
std::string G(const char* utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

// A form line as the client writes it: "%", "&", "=", "+" and bytes below 0x21 escaped, the rest raw.
std::string FormLine(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += '&';
    out += f.first + '=';
    for (unsigned char c : f.second) {
      if (c < 0x21 || c == '%' || c == '&' || c == '=' || c == '+') {
        char buf[4];
        // Example: a space becomes "%20" and "&" becomes "%26".
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

const char kBoundary[] = "--------121526100000123";

struct FilePart {
  std::string path;
  std::string bytes;
};

// A multipart body shaped as the client's, file part headers included.
std::string Multipart(const std::vector<std::pair<std::string, std::string>>& fields, const FilePart* file) {
  std::string b;
  for (const auto& f : fields)
    b += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + f.first +
         "\"\r\n\r\n" + f.second + "\r\n";
  if (file)
    b += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"mmsfile\"; filename=\"" +
         file->path + "\"\r\nContent-Type: Content-Type: application/octet-stream\r\n" +
         "Content-Transfer-Encoding: binary\r\n\r\n" + file->bytes + "\r\n";
  b += std::string("--") + kBoundary + "--\r\n";
  return b;
}

// Each account serves a case. demo has plenty of balance; stopped is disabled; poor holds 3, less
// than one MMS at cost 5 and less than four SMS; odd's password needs form escaping; one account
// has GBK credentials; other owns records that demo must not see. The seeded sends get ids 1001
// (demo) and 1002 (other).
std::string TestSeed() {
  return G("; test seed\r\n"
           "[Service]\r\nMmsCost=5\r\n"
           "[Accounts]\r\n"
           "demo=demo123|1|10000\r\n"
           "stopped=stop123|0|500\r\n"
           "poor=poor123|1|3\r\n"
           "odd=a&b =c+%|1|100\r\n"
           "测试=密码|1|50\r\n"
           "other=other1|1|10\r\n"
           "[Keywords]\r\n1=赌博\r\n"
           "[Received]\r\n"
           "demo=13800138000|2026-12-01 09:15:00|收到|谢谢\r\n"
           "demo=13912345678|2026-12-10 18:30:12|开会吗\r\n"
           "other=15011112222|2026-12-05 08:00:00|别人的\r\n"
           "[Sent]\r\n"
           "demo=sms|2026-12-02 10:00:00|发送成功|13800138000,13912345678||周末促销\r\n"
           "other=sms|2026-12-03 10:00:00|发送成功|15011112222||别人的\r\n");
}

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(TestSeed(), {}); }

  void Boot(const std::string& seed, standin::ServerOptions options) {
    // The old server is destroyed first, which stops it and joins its thread, because it holds a
    // raw pointer to the store that is replaced next.
    server_.reset();
    store_ = std::make_unique<standin::Store>();
    std::string error;
    ASSERT_TRUE(store_->LoadSeed(seed, &error)) << error;
    // Tests that want MMS files on disk set mmsDir_ before calling Boot again.
    store_->SetMmsDir(mmsDir_);
    server_ = std::make_unique<standin::Server>(store_.get(), std::move(options));
    // Port 0 picks a free port, so tests never collide over a fixed one.
    port_ = server_->Start(0);
    ASSERT_GT(port_, 0);
  }

  std::string PostForm(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
    return Post(path, FormLine(fields), "application/x-www-form-urlencoded");
  }
  std::string PostMultipart(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                            const FilePart* file = nullptr) {
    return Post(path, Multipart(fields, file), std::string("multipart/form-data; boundary=") + kBoundary);
  }
  std::string Post(const std::string& path, const std::string& body, const std::string& type) {
    httplib::Client c("127.0.0.1", port_);
    // The client announces gzip but does not decompress, so a compressed reply would show up as a
    // body mismatch.
    c.set_decompress(false);
    httplib::Headers h = {{"Accept-Encoding", "gzip,deflate"}};
    auto res = c.Post(path.c_str(), h, body, type.c_str());
    if (!res) return "<no answer>";
    EXPECT_EQ(res->status, 200) << path;
    return res->body;
  }
  // Status and body of a GET, sent with the client's Accept-Encoding; the body as it arrives.
  std::pair<int, std::string> Get(const std::string& path) {
    httplib::Client c("127.0.0.1", port_);
    c.set_decompress(false);
    httplib::Headers h = {{"Accept-Encoding", "gzip,deflate"}};
    auto res = c.Get(path.c_str(), h);
    if (!res) return {-1, ""};
    return {res->status, res->body};
  }
  std::string Sms(const std::string& user, const std::string& pass, const std::string& numbers,
                  const std::string& content) {
    return PostMultipart("/softweb/send1.asp",
                         {{"username", user}, {"password", pass}, {"smsnumber", numbers}, {"smscontent", content}});
  }
  std::string Mms(const std::string& user, const std::string& pass, const std::string& numbers,
                  const std::string& title, const FilePart* file) {
    return PostMultipart("/softweb/mms_send.asp",
                         {{"username", user}, {"password", pass}, {"mms_num", numbers}, {"mmstitle", title}}, file);
  }
  // Reads the store directly, bypassing HTTP, to check balances after refused and accepted sends.
  long long Balance(const std::string& user) {
    standin::Account a;
    EXPECT_TRUE(store_->FindAccount(user, &a));
    return a.balance;
  }

  std::string mmsDir_;
  std::unique_ptr<standin::Store> store_;
  std::unique_ptr<standin::Server> server_;
  int port_ = 0;
};

TEST_F(StandinTest, LoginCodes) {
  struct Case {
    std::string user, pass, reply;
  } cases[] = {
      {"demo", "demo123", "3|10000"},
      {"demo", "demo12", "1|"},
      {"demo", "demo123 ", "1|"},
      {"DEMO", "demo123", "1|"},
      {"nobody", "demo123", "1|"},
      {"", "", "1|"},
      {"stopped", "stop123", "2|"},
      {"stopped", "wrong", "1|"},
      {"poor", "poor123", "3|3"},
      // Escaped "&", "=", "+", "%" and blanks inside a value stay inside it.
      {"odd", "a&b =c+%", "3|100"},
      // Raw GBK user name and password.
      {G("测试"), G("密码"), "3|50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PostForm("/softweb/login.asp", {{"username", c.user}, {"password", c.pass}}), c.reply)
        << c.user << " / " << c.pass;
}

TEST_F(StandinTest, FormDecoding) {
  struct Case {
    std::string body;
    Fields want;
  } cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=%26%3D%2B%25&b=x+y", {{"a", "&=+%"}, {"b", "x y"}}},
      {"a=%zz%4", {{"a", "%zz%4"}}},
      {"a=1&a=2&&c", {{"a", "1"}, {"c", ""}}},
      {G("n=测试%20") + "\x81|", {{"n", G("测试 ") + "\x81|"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::DecodeForm(c.body), c.want) << c.body;
}

TEST_F(StandinTest, SmsCodes) {
  const std::string seventy = Repeat(G("中"), 70);
  std::string many;
  // 30001 entries, one over kMaxNumbers, so the count check answers before anything else is
  // checked.
  for (int i = 0; i < 30001; ++i) many += "13800138000|";
  struct Case {
    const char* what;
    std::string user, pass, numbers, content, reply;
  } cases[] = {
      {"bad password", "demo", "x", "13800138000|", "hi", "1|"},
      {"disabled", "stopped", "stop123", "13800138000|", "hi", "2|"},
      {"over 30000 numbers", "demo", "demo123", many, "hi", "8|"},
      {"no numbers", "demo", "demo123", "", "hi", "5|"},
      {"short number", "demo", "demo123", "13800138000|1380013800|", "hi", "5|"},
      {"empty entry", "demo", "demo123", "13800138000||", "hi", "5|"},
      {"letters", "demo", "demo123", "1380013800a|", "hi", "5|"},
      {"verification too long", "demo", "demo123", "1234567890123*13800138000|", "hi", "5|"},
      {"empty content", "demo", "demo123", "13800138000|", "", "6|"},
      {"only line breaks", "demo", "demo123", "13800138000|", "\r\n \r\n", "6|"},
      {"71 characters", "demo", "demo123", "13800138000|", seventy + "x", "6|"},
      {"forbidden keyword", "demo", "demo123", "13800138000|", G("来赌博吧"), "9|" + G("赌博")},
      {"insufficient balance", "poor", "poor123", "13800138000|13800138001|13800138002|13800138003|", "hi", "4|3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sms(c.user, c.pass, c.numbers, c.content), c.reply) << c.what;
  EXPECT_EQ(Balance("demo"), 10000) << "a refused send costs nothing";
  EXPECT_EQ(Balance("poor"), 3);
}

TEST_F(StandinTest, SmsSuccessDeductsPerNumberAndPart) {
  // Three numbers, the first a verification number: 3 SMS per part.
  const std::string numbers = "12345*13800138000|13912345678|";
  // 2 + 65 = 67 double-byte characters, within the 70 limit, with three number entries costing 3.
  const std::string part1 = G("（1/2）") + Repeat(G("中"), 65);
  EXPECT_EQ(Sms("demo", "demo123", numbers, part1), "7|9997");
  // 69 characters and trailing blanks count as 69.
  EXPECT_EQ(Sms("demo", "demo123", numbers, Repeat("a", 69) + "     "), "7|9994");
  // The reply path sends one number without a separator.
  EXPECT_EQ(Sms("demo", "demo123", "13800138000", "ok"), "7|9993");
  // A balance that is exactly enough goes to zero.
  EXPECT_EQ(Sms("poor", "poor123", "13800138000|13800138001|13800138002|", "x"), "7|0");
  // poor was just taken to 0, so one more number is refused and the balance stays 0.
  EXPECT_EQ(Sms("poor", "poor123", "13800138000|", "x"), "4|0");
  EXPECT_EQ(PostForm("/softweb/login.asp", {{"username", "demo"}, {"password", "demo123"}}), "3|9993");

  auto recs = store_->Records();
  // Two seeded sends plus the four that succeeded above; the refused one adds no record.
  ASSERT_EQ(recs.size(), 2u + 4u);
  EXPECT_EQ(recs[2].numbers, (std::vector<std::string>{"12345", "13800138000", "13912345678"}));
  EXPECT_EQ(recs[2].text, part1);
  EXPECT_FALSE(recs[2].mms);
}

TEST_F(StandinTest, PasswordChangeCodes) {
  auto change = [&](const std::string& user, const std::string& old, const std::string& neu) {
    return PostForm("/softweb/changepassword.asp", {{"username", user}, {"password", old}, {"newpassword", neu}});
  };
  EXPECT_EQ(change("demo", "wrong", "new1"), "1|");
  EXPECT_EQ(change("nobody", "demo123", "new1"), "1|");
  EXPECT_EQ(change("stopped", "stop123", "new1"), "2|");
  EXPECT_EQ(change("demo", "demo123", ""), "4|");
  EXPECT_EQ(change("demo", "demo123", "has space"), "4|");
  EXPECT_EQ(change("demo", "demo123", Repeat("x", 21)), "4|");
  // The new password holds form-special characters, which FormLine escapes and DecodeForm
  // restores.
  EXPECT_EQ(change("demo", "demo123", "n&w=1+%"), "5|");
  EXPECT_EQ(PostForm("/softweb/login.asp", {{"username", "demo"}, {"password", "demo123"}}), "1|");
  EXPECT_EQ(PostForm("/softweb/login.asp", {{"username", "demo"}, {"password", "n&w=1+%"}}), "3|10000");
}

TEST_F(StandinTest, MmsCodes) {
  // A Windows path with an uppercase extension, accepted once BaseName and lowercasing have run.
  const FilePart qxm{"C:\\Documents and Settings\\u\\card.QXM", "QXMDATA"};
  const FilePart exe{"C:\\x\\tool.exe", "MZ"};
  const FilePart noExt{"/home/u/card", "data"};
  const FilePart empty{"card.qxm", ""};
  // One byte over kMaxMmsBytes; the next test sends exactly the limit and succeeds.
  const FilePart big{"big.jpg", std::string(45 * 1024 + 1, 'j')};
  struct Case {
    const char* what;
    std::string user, pass, numbers, title;
    const FilePart* file;
    std::string reply;
  } cases[] = {
      {"bad password", "demo", "x", "13800138000|", "t", &qxm, "1|"},
      {"disabled", "stopped", "stop123", "13800138000|", "t", &qxm, "2|"},
      {"bad number", "demo", "demo123", "138|", "t", &qxm, "5|"},
      {"empty title", "demo", "demo123", "13800138000|", "\r\n", &qxm, "6|"},
      {"71 character title", "demo", "demo123", "13800138000|", Repeat(G("题"), 71), &qxm, "6|"},
      {"keyword in title", "demo", "demo123", "13800138000|", G("赌博"), &qxm, "9|" + G("赌博")},
      {"no file field", "demo", "demo123", "13800138000|", "t", nullptr, "11|"},
      {"empty file", "demo", "demo123", "13800138000|", "t", &empty, "11|"},
      {"unsupported type", "demo", "demo123", "13800138000|", "t", &exe, "12|"},
      {"no extension", "demo", "demo123", "13800138000|", "t", &noExt, "12|"},
      {"over 45K", "demo", "demo123", "13800138000|", "t", &big, "13|"},
      {"balance below 5 per number", "poor", "poor123", "13800138000|", "t", &qxm, "4|3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Mms(c.user, c.pass, c.numbers, c.title, c.file), c.reply) << c.what;
  EXPECT_EQ(Balance("demo"), 10000);
  EXPECT_EQ(store_->Records().size(), 2u) << "no refused MMS is recorded";
}

TEST_F(StandinTest, MmsClosedService) {
  // A fresh store whose seed closes MMS; demo here has balance 100.
  Boot(G("[Service]\r\nMmsOpen=0\r\n[Accounts]\r\ndemo=demo123|1|100\r\n"), {});
  const FilePart qxm{"card.qxm", "Q"};
  EXPECT_EQ(Mms("demo", "demo123", "13800138000|", "t", &qxm), "10|");
  EXPECT_EQ(Mms("demo", "bad", "13800138000|", "t", &qxm), "1|") << "credentials are checked first";
}

TEST_F(StandinTest, MmsSendThenListAndDownload) {
  char tmpl[] = "/tmp/standin_mmsXXXXXX";
  // mmsDir_ is set before Boot so the new store writes sent files into this directory.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  mmsDir_ = tmpl;
  Boot(TestSeed(), {});
  std::string bytes(45 * 1024, '\0');
  // Every byte value occurs, zero included, so any text handling of the upload or download would
  // show as a mismatch.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const FilePart file{G("D:\\彩信\\贺卡.Qxm"), bytes};
  // Three entries at 5 each cost 15. The title's bar must survive, because log fields are
  // separated by "[**]".
  EXPECT_EQ(Mms("demo", "demo123", "12345*13800138000|13912345678|", G("新年|快乐"), &file), "7|9985");

  std::string log = PostForm("/softweb/Consumerlog.asp", {{"username", "demo"}, {"password", "demo123"}});
  ASSERT_EQ(log.rfind("4|", 0), 0u) << log;
  // Newest first: the MMS, then the seeded SMS.
  size_t end = log.find("[$$]");
  ASSERT_NE(end, std::string::npos);
  // Skips the leading "4|" and keeps only the first record.
  std::string first = log.substr(2, end - 2);
  std::vector<std::string> f;
  for (size_t from = 0;;) {
    size_t p = first.find("[**]", from);
    f.push_back(first.substr(from, p == std::string::npos ? std::string::npos : p - from));
    if (p == std::string::npos) break;
    from = p + 4;
  }
  ASSERT_EQ(f.size(), 7u) << first;
  // Field order: id, number count, title, status, kind, stored file name, time.
  EXPECT_EQ(f[1], "3");
  EXPECT_EQ(f[2], G("新年|快乐"));
  EXPECT_EQ(f[3], G("发送成功"));
  EXPECT_EQ(f[4], G("彩信"));
  // The extension comes out lowercased from "Qxm", and the name carries the record id.
  EXPECT_EQ(f[5], "mms" + f[0] + ".qxm");
  EXPECT_EQ(f[6].size(), 19u);

  auto got = Get("/" + f[5]);
  EXPECT_EQ(got.first, 200);
  EXPECT_EQ(got.second, bytes);
  std::string onDisk;
  EXPECT_TRUE(safefile::ReadFile(mmsDir_ + "/" + f[5], &onDisk));
  EXPECT_EQ(onDisk, bytes);

  EXPECT_EQ(PostForm("/softweb/numberlist.asp", {{"username", "demo"}, {"password", "demo123"}, {"id", f[0]}}),
            "4|12345|13800138000|13912345678|");

  // Each is either unknown or not a plain file name, so MmsFile refuses it and the route answers
  // 404.
  for (const char* bad : {"/nothing.qxm", "/..%2Fetc%2Fpasswd", "/.hidden", "/a%20b.qxm"})
    EXPECT_EQ(Get(bad).first, 404) << bad;
  std::remove((mmsDir_ + "/" + f[5]).c_str());
  rmdir(tmpl);
}

TEST_F(StandinTest, ReceivedReplies) {
  auto receive = [&](const std::string& user, const std::string& pass, const std::string& from,
                     const std::string& to) {
    return PostForm("/softweb/receive.asp",
                    {{"username", user}, {"password", pass}, {"startime", from}, {"endtime", to}});
  };
  // The seeded content's bar comes back untouched inside the reply.
  const std::string r1 = "13800138000*2026-12-01 09:15:00^" + G("收到|谢谢") + "[$$]";
  const std::string r2 = "13912345678*2026-12-10 18:30:12^" + G("开会吗") + "[$$]";
  struct Case {
    std::string from, to, reply;
  } cases[] = {
      {"2026-12-01", "2026-12-31", "4|" + r1 + r2},
      {"2026/12/2", "2026/12/10", "4|" + r2},
      {"2026-12-01", "2026-12-01", "4|" + r1},
      {"2026-11-01", "2026-11-30", "4|"},
      {"12/1/26", "bogus", "4|" + r1 + r2},  // dates it cannot read select everything
  };
  for (const Case& c : cases) EXPECT_EQ(receive("demo", "demo123", c.from, c.to), c.reply) << c.from;
  EXPECT_EQ(receive("demo", "x", "2026-12-01", "2026-12-31"), "1|");
  EXPECT_EQ(receive("stopped", "stop123", "2026-12-01", "2026-12-31"), "2|");
}

TEST_F(StandinTest, ConsumptionLogAndNumberLists) {
  const char* sep = "[**]";
  // The seeded SMS has an empty MMS file name, which shows as two adjacent separators.
  EXPECT_EQ(PostForm("/softweb/Consumerlog.asp", {{"username", "demo"}, {"password", "demo123"}}),
            "4|1001" + std::string(sep) + "2" + sep + G("周末促销") + sep + G("发送成功") + sep + G("短信") + sep +
                sep + "2026-12-02 10:00:00[$$]");
  // poor has a balance and no sends, so the list is empty but not refused.
  EXPECT_EQ(PostForm("/softweb/Consumerlog.asp", {{"username", "poor"}, {"password", "poor123"}}), "4|");
  EXPECT_EQ(PostForm("/softweb/Consumerlog.asp", {{"username", "stopped"}, {"password", "stop123"}}), "2|");

  auto numbers = [&](const std::string& user, const std::string& pass, const std::string& id) {
    return PostForm("/softweb/numberlist.asp", {{"username", user}, {"password", pass}, {"id", id}});
  };
  EXPECT_EQ(numbers("demo", "demo123", "1001"), "4|13800138000|13912345678|");
  // Id 1002 exists but belongs to other, so demo gets an empty list.
  EXPECT_EQ(numbers("demo", "demo123", "1002"), "4|") << "another account's send";
  EXPECT_EQ(numbers("demo", "demo123", "x"), "4|");
  EXPECT_EQ(numbers("demo", "bad", "1001"), "1|");

  // The log lists at most the latest 500 sends.
  for (int i = 0; i < 501; ++i) ASSERT_EQ(Sms("demo", "demo123", "13800138000|", "n" + std::to_string(i)).at(0), '7');
  std::string log = PostForm("/softweb/Consumerlog.asp", {{"username", "demo"}, {"password", "demo123"}});
  size_t records = 0;
  // Counts records by their "[$$]" terminators.
  for (size_t p = log.find("[$$]"); p != std::string::npos; p = log.find("[$$]", p + 4)) ++records;
  EXPECT_EQ(records, 500u);
  EXPECT_NE(log.find(sep + std::string("n500") + sep), std::string::npos);
  // The oldest of the 501 new sends is the one left out.
  EXPECT_EQ(log.find("[**]n0[**]"), std::string::npos);
}

TEST_F(StandinTest, RecordQueriesRefuseWithoutBalanceAndAnswerTheSetCode) {
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"/softweb/receive.asp", "&startime=2026-1-1&endtime=2026-12-31"},
      {"/softweb/Consumerlog.asp", ""},
      {"/softweb/numberlist.asp", "&id=1001"}};
  // A seed without MMS settings, where empty has a balance of exactly 0.
  Boot(G("[Accounts]\r\ndemo=demo123|1|10\r\nempty=empty123|1|0\r\n"), {});
  for (const auto& p : paths) {
    // A zero balance is refused with "3|0" on all three record queries.
    EXPECT_EQ(Post(p.first, "username=empty&password=empty123" + p.second, "application/x-www-form-urlencoded"),
              "3|0")
        << p.first;
    EXPECT_EQ(Post(p.first, "username=empty&password=bad" + p.second, "application/x-www-form-urlencoded"), "1|")
        << "the password is checked first";
    EXPECT_EQ(Post(p.first, "username=demo&password=demo123" + p.second, "application/x-www-form-urlencoded")
                  .substr(0, 2),
              "4|");
  }
  // With RecordsCode set, even an account with balance gets only that code.
  Boot(G("[Service]\r\nRecordsCode=7\r\n[Accounts]\r\ndemo=demo123|1|10\r\n"), {});
  for (const auto& p : paths)
    EXPECT_EQ(Post(p.first, "username=demo&password=demo123" + p.second, "application/x-www-form-urlencoded"), "7|")
        << p.first;
}

TEST_F(StandinTest, NoticeAndRelease) {
  // Built-in notice, never compressed although the client announces gzip.
  auto notice = Get("/softweb/message.txt");
  EXPECT_EQ(notice.first, 200);
  EXPECT_EQ(notice.second, standin::Server::DefaultNotice());
  // The raw body starts with the notice text, which shows it was not compressed.
  EXPECT_EQ(notice.second.rfind("Version=6.8\r\n", 0), 0u);
  EXPECT_EQ(Get("/softweb/update/zq.rar").first, 404);

  char tmpl[] = "/tmp/standin_noticeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string noticeFile = std::string(tmpl) + "/message.txt";
  // The leading blank checks that the file is served exactly as stored, untrimmed.
  const std::string text = G(" Version=7.0\r\nNotice=2\r\nmmstosms=4\r\nNoticecontent=新版本|请升级\r\n");
  ASSERT_TRUE(safefile::WriteFile(noticeFile, text));
  const std::string rar = std::string(SUITE_FIXTURE_DIR) + "/rar/rar5_stored.rar";
  std::string rarBytes;
  ASSERT_TRUE(safefile::ReadFile(rar, &rarBytes));
  // ServerOptions fields in order: notice file, release file; the delay stays 0.
  Boot(TestSeed(), {noticeFile, rar});
  EXPECT_EQ(Get("/softweb/message.txt").second, text);
  auto release = Get("/softweb/update/zq.rar");
  EXPECT_EQ(release.first, 200);
  EXPECT_EQ(release.second, rarBytes);

  std::remove(noticeFile.c_str());
  // The file is read on each request, so removing it takes effect at once.
  EXPECT_EQ(Get("/softweb/message.txt").first, 404) << "a missing notice file is a failed fetch";
  rmdir(tmpl);
}

TEST_F(StandinTest, UnknownRequestsAreNotFound) {
  // A route registered for POST does not answer GET.
  EXPECT_EQ(Get("/softweb/login.asp").first, 404);
  // Two path segments, so it does not match the single-segment download route either.
  EXPECT_EQ(Get("/softweb/other.asp").first, 404);
  httplib::Client c("127.0.0.1", port_);
  auto res = c.Post("/softweb/nothing.asp", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST(StandinSeed, MalformedSeedsAreRefusedWithTheEntry) {
  struct Case {
    std::string seed, where;
  } cases[] = {
      {"[Accounts]\nx=pw|1\n", "x=pw|1"},
      {"[Accounts]\nx=pw|1|many\n", "x=pw|1|many"},
      {"[Accounts]\r\n\r\n; c\r\n=pw|1|3\r\n", "=pw|1|3"},
      {"[Accounts]\nbare line\n", "bare line"},
      {"[Nope]\nx=1\n", "[Nope]"},
      {"[Service]\nMmsCost=five\n", "MmsCost=five"},
      {"[Service]\nColour=red\n", "Colour=red"},
      {"[Sent]\nu=fax|t|s|1||x\n", "u=fax"},
      {"[Sent]\nu=mms|t|s|1|../x.qxm|x\n", "../x.qxm"},
      {"[Received]\nu=1380|only\n", "u=1380|only"},
  };
  for (const Case& c : cases) {
    standin::Store s;
    std::string error;
    EXPECT_FALSE(s.LoadSeed(c.seed, &error)) << c.seed;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
  }
}

TEST(StandinSeed, ShippedSeedHasTheDemoAccounts) {
  standin::Store s;
  std::string error;
  // LoadSeedFile also reads the seeded MMS files lying beside the seed.
  ASSERT_TRUE(s.LoadSeedFile(std::string(STANDIN_SOURCE_DIR) + "/seed.ini", &error)) << error;
  standin::Account a;
  ASSERT_TRUE(s.FindAccount("demo", &a));
  EXPECT_EQ(a.password, "demo123");
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.balance, 10000);
  ASSERT_TRUE(s.FindAccount("stopped", &a));
  EXPECT_FALSE(a.enabled);
  ASSERT_TRUE(s.FindAccount("poor", &a));
  EXPECT_LT(a.balance, 5);
  // The seeded MMS beside the seed can be downloaded.
  bool found = false;
  for (const auto& r : s.Records()) {
    if (!r.mms) continue;
    std::string bytes;
    // The bytes come from the file beside the seed, loaded into memory at seed time.
    EXPECT_TRUE(s.MmsFile(r.mmsFile, &bytes)) << r.mmsFile;
    EXPECT_EQ(bytes.substr(8, 7), "QXM.ini");
    found = true;
  }
  EXPECT_TRUE(found);
}

// The program itself: free port on stdout, answers, ends cleanly on SIGTERM and SIGINT.
TEST(StandinProgram, PrintsPortServesAndStopsOnSignal) {
  for (int sig : {SIGTERM, SIGINT}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child's stdout goes into the pipe, where the parent reads the first line, "port N".
      dup2(out[1], 1);
      close(out[0]);
      std::string seed = std::string(STANDIN_SOURCE_DIR) + "/seed.ini";
      execl(STANDIN_BINARY, STANDIN_BINARY, "--port", "0", "--seed", seed.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[64] = {0};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    int port = 0;
    ASSERT_EQ(std::sscanf(line, "port %d", &port), 1) << line;
    ASSERT_GT(port, 0);

    httplib::Client c("127.0.0.1", port);
    auto res = c.Post("/softweb/login.asp", "username=demo&password=demo123", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    // A login reaches the real process, proving it serves the seed it was given.
    EXPECT_EQ(res->body, "3|10000");

    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Exiting with status 0, rather than being killed by the signal, means the program stopped
    // cleanly.
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(f);
  }
}

TEST(StandinProgram, RefusesBadOptionsAndSeeds) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--port"}, 2},
      {{"--port", "x"}, 2},
      {{"--port", "70000"}, 2},
      {{"--colour", "red"}, 2},
      {{"--port", "0", "--seed", "/nonexistent/seed.ini"}, 1},
  };
  for (const Case& c : cases) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(STANDIN_BINARY)};
      for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      // Both output streams go to /dev/null so usage messages do not clutter the test output.
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      dup2(devnull, 1);
      execv(STANDIN_BINARY, argv.data());
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args.size();
  }
}

}  // namespace
