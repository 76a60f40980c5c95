// The service requests on the wire, captured by a raw server on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "../platform/http_capture_server.h"
#include "company_ini.h"
#include "release_notice.h"
#include "requests.h"
#include "session.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testhttp::Answer;
using testhttp::CaptureServer;

// The headers every request carries after Host, in this order; the tests join them with Referer
// and User-Agent to rebuild whole requests byte for byte.
const std::string kAcceptLines =
    "Accept: image/gif, image/jpeg, image/pjpeg, image/pjpeg,application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
    "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
    "application/xaml+xml, application/QVOD, application/QVOD, */*\r\n"
    "Accept-Charset: gb2312;q=0.7,*;q=0.7\r\n"
    "Accept-Encoding: gzip,deflate\r\n";
const std::string kUserAgentLine =
    "User-Agent: User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.2; SV1; "
    ".NET CLR 1.1.4322; .NET CLR 2.0.50727)\r\n";
// The reply the service calls give when a request fails; the tests below expect it for a missing
// line, a refused or stalled connection, an unusable status, an unreadable file and a reply over
// its cap.
const std::string kError = "error|\xc1\xac\xbd\xd3\xb7\xfe\xce\xf1\xc6\xf7\xb3\xac\xca\xb1\xa3\xac"
                           "\xc7\xeb\xbc\xec\xb2\xe9\xcd\xf8\xc2\xe7\xa3\xa1";
// 15 December 2026, 09:05:07.042 local time.
const char kBoundary[] = "--------121526090507042";

// A session whose LineIndex each test sets directly: 0 selects Line1, 1 selects Line2, and the
// tests below show that other values select no line.
class FakeSession : public SessionSource {
 public:
  int line = 0;
  // The exact request matches below contain only the argument values, never these two strings.
  std::string UserName() const override { return "unused"; }
  std::string Password() const override { return "unused"; }
  int LineIndex() const override { return line; }
};

class Requests : public testing::Test {
 protected:
  void SetUp() override {
    // The servers are members, so they already listen here and base() gives their addresses for
    // the INI.
    WriteHosts(one_.base(), two_.base());
    SetCurrentSession(&session_);
    // A fixed clock makes the multipart boundary predictable: this stamp gives kBoundary, its 42
    // milliseconds written as 042.
    requests::SetRequestClock([] {
      requests::LocalStamp s;
      s.year = 2026, s.month = 12, s.day = 15, s.hour = 9, s.minute = 5, s.second = 7, s.millisecond = 42;
      return s;
    });
  }
  // Clears all three globals so that no later test reaches the fixture's session, INI or clock
  // after they are destroyed.
  void TearDown() override {
    SetCurrentSession(nullptr);
    SetCurrentCompanyIni(nullptr);
    requests::SetRequestClock(nullptr);
  }
  void WriteHosts(const std::string& line1, const std::string& line2) {
    // Binary mode keeps the CRLF line ends exactly as written.
    std::ofstream(dir_ / "Company_Info.ini", std::ios::binary)
        << "[Service_Host]\r\nLine1=" << line1 << "\r\nLine2=" << line2 << "\r\nDownload=" << line1 << "\r\n";
    // Each call loads a fresh CompanyIni and makes it current, so a test can point the lines
    // elsewhere partway through.
    ini_ = std::make_unique<CompanyIni>((dir_ / "Company_Info.ini").string());
    SetCurrentCompanyIni(ini_.get());
  }
  // The Host header a request must carry: the loopback address with this server's port.
  std::string Host(const CaptureServer& s) const { return "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n"; }
  fs::path WriteFile(const std::string& name, const std::string& data) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << data;
    return p;
  }

  CaptureServer one_{Answer("200 OK", "3|1000")};
  CaptureServer two_{Answer("200 OK", "3|2000")};
  FakeSession session_;
  testsupport::TempFolder tmp_{"requests_test"};
  // dir_ is declared after tmp_ and members initialise in declaration order, so the folder exists
  // when its path is taken.
  const fs::path dir_ = tmp_.Path();
  std::unique_ptr<CompanyIni> ini_;
};

TEST_F(Requests, LoginFormLineOnTheWire) {
  // Space, "&", "=", "+", "%" and a line break are encoded; GBK stays raw.
  EXPECT_EQ(requests::Get_balance("a&b=c", "\xc3\xdc+1%\r\n "), "3|1000");
  // "&" and "=" in the user name become %26 and %3D so they cannot split the form; the GBK bytes
  // pass unchanged, while "+", "%", CR, LF and the space become %2B, %25, %0D, %0A and %20.
  const std::string body = "username=a%26b%3Dc&password=\xc3\xdc%2B1%25%0D%0A%20";
  // The whole request must match: the POST line, the headers in fixed order, Content-Length of the
  // encoded body, Referer set to the base address of the line in use, a blank line and the body.
  EXPECT_EQ(one_.last(),
            "POST /softweb/login.asp HTTP/1.1\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n" +
            Host(one_) + kAcceptLines + "Referer: " + one_.base() + "\r\n" + kUserAgentLine + "\r\n" + body);
}

TEST_F(Requests, ChangePasswordFormLineOnTheWire) {
  one_.set_response(Answer("200 OK", "1|ok"));
  // The change posts username, password and newpassword; only the space in "n w" is encoded.
  EXPECT_EQ(requests::ChangePassword("\xd5\xc5\xc8\xfd", "old", "n w"), "1|ok");
  const std::string body = "username=\xd5\xc5\xc8\xfd&password=old&newpassword=n%20w";
  EXPECT_EQ(one_.last(),
            "POST /softweb/changepassword.asp HTTP/1.1\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 44\r\n" +
            Host(one_) + kAcceptLines + "Referer: " + one_.base() + "\r\n" + kUserAgentLine + "\r\n" + body);
  // Ties the literal 44 in the expected header to the body's real size.
  EXPECT_EQ(body.size(), 44u);
}

TEST_F(Requests, SmsMultipartOnTheWire) {
  one_.set_response(Answer("200 OK", "7|99"));
  // Multipart values go raw: "&" and the trailing space stay.
  EXPECT_EQ(requests::SendMessage("u&1", "pw ", "13800000000|13900000000*", "\xc4\xe3\xba\xc3\r\nx"), "7|99");
  const std::string b = kBoundary;
  // Each field is one part: a boundary line, Content-Disposition naming the field, a blank line,
  // the raw value and CRLF; the body ends with the boundary followed by "--".
  const std::string body =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\nu&1\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\npw \r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"smsnumber\"\r\n\r\n13800000000|13900000000*\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"smscontent\"\r\n\r\n\xc4\xe3\xba\xc3\r\nx\r\n"
      "--" + b + "--\r\n";
  // Multipart requests name the boundary in Content-Type, and the SMS request still carries a
  // Referer.
  EXPECT_EQ(one_.last(),
            "POST /softweb/send1.asp HTTP/1.1\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: multipart/form-data; boundary=" + b + "\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n" +
            Host(one_) + kAcceptLines + "Referer: " + one_.base() + "\r\n" + kUserAgentLine + "\r\n" + body);
}

TEST_F(Requests, MmsMultipartOnTheSecondLineWithoutReferer) {
  // Line index 1 selects Line2, so the request must reach two_ only.
  session_.line = 1;
  two_.set_response(Answer("200 OK", "7|1"));
  // Built with an explicit length of 10 so the embedded NUL is kept; the bytes also hold CR LF,
  // 0xff and "--" to show the file goes out unchanged.
  const std::string bytes("QXM\0\r\n\xff--\x01", 10);
  fs::path file = WriteFile("\xe8\x8d\xb7.qxm", bytes);  // a UTF-8 file name
  EXPECT_EQ(requests::SendMms("u", "p", "13800000000|", "\xb1\xea", file.string()), "7|1");
  const std::string b = kBoundary;
  // The file part adds a filename parameter and two more headers before the raw bytes; the name on
  // the wire is not the UTF-8 bytes of the name on disk.
  const std::string body =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\nu\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\np\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"mms_num\"\r\n\r\n13800000000|\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"mmstitle\"\r\n\r\n\xb1\xea\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"mmsfile\"; filename=\"\xba\xc9.qxm\"\r\n"
      "Content-Type: Content-Type: application/octet-stream\r\n"
      "Content-Transfer-Encoding: binary\r\n\r\n" + bytes + "\r\n"
      "--" + b + "--\r\n";
  // Unlike the other three requests, the MMS request carries no Referer line.
  EXPECT_EQ(two_.last(),
            "POST /softweb/mms_send.asp HTTP/1.1\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: multipart/form-data; boundary=" + b + "\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n" +
            Host(two_) + kAcceptLines + kUserAgentLine + "\r\n" + body);
  // Nothing may touch Line1 while Line2 is selected.
  EXPECT_EQ(one_.connections(), 0u);
}

TEST_F(Requests, SecondLineCarriesEveryRequest) {
  session_.line = 1;
  fs::path file = WriteFile("m.qxm", "data");
  requests::Get_balance("u", "p");
  requests::ChangePassword("u", "p", "q");
  requests::SendMessage("u", "p", "1|", "c");
  requests::SendMms("u", "p", "1|", "t", file.string());
  // The captured requests come in arrival order, so index 3 is the MMS one.
  auto got = two_.requests();
  ASSERT_EQ(got.size(), 4u);
  const std::string referer = "Referer: " + two_.base() + "\r\n";
  // Login, password change and SMS each name Line2's base address as Referer.
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(got[i].find(referer), std::string::npos) << got[i];
  EXPECT_EQ(got[3].find("Referer:"), std::string::npos);
  EXPECT_EQ(one_.connections(), 0u);
}

TEST_F(Requests, BoundaryFoundInAValueOrTheFileIsReplaced) {
  // The file holds the boundary the clock gives, so the MMS request must choose another one.
  fs::path file = WriteFile("m.qxm", std::string("x") + kBoundary + "y");
  requests::SendMms("u", "p", "1|", "t", file.string());
  // The SMS content holds a whole closing delimiter of that same boundary.
  requests::SendMessage("u", "p", "1|", std::string("--") + kBoundary + "--");
  for (const std::string& req : one_.requests()) {
    const std::string next = "--------121526090507043";
    EXPECT_NE(req.find("boundary=" + next + "\r\n"), std::string::npos) << req;
    EXPECT_NE(req.find("--" + next + "--\r\n"), std::string::npos) << req;
  }
  // Makes sure the loop above did not pass on an empty list.
  EXPECT_EQ(one_.requests().size(), 2u);
}

// MultipartBoundary writes eight dashes, then month, day, the last two digits of the year, hour,
// minute and second as two digits each, and milliseconds as three.
TEST(RequestBodies, BoundaryFromTheLocalTime) {
  struct Case {
    requests::LocalStamp stamp;
    const char* boundary;
  } cases[] = {
      {{2003, 1, 2, 4, 5, 6, 7}, "--------010203040506007"},
      {{2099, 12, 31, 23, 59, 59, 999}, "--------123199235959999"},
      {{2000, 7, 9, 0, 0, 0, 0}, "--------070900000000000"},
      {{2026, 12, 15, 9, 5, 7, 43}, "--------121526090507043"},
  };
  for (const Case& c : cases) EXPECT_EQ(requests::MultipartBoundary(c.stamp), c.boundary);
  // The last digits carry when the next boundary is needed.
  requests::LocalStamp s{2026, 1, 1, 0, 0, 0, 999};
  requests::Fields fields = {{"a", "--------010126000000999"}};
  EXPECT_EQ(requests::ChooseBoundary(s, fields, nullptr), "--------010126000001000");
}

// In these cases EncodeFormValue percent-encodes "%", "&", "=", "+", the space and the control
// bytes tab, CR, LF and NUL with two upper-case hex digits; other ASCII punctuation, 0x7f and GBK
// bytes, including trail bytes such as 0x5c and 0x40, stay raw.
TEST(RequestBodies, FormValueEncoding) {
  struct Case {
    std::string value, encoded;
  } cases[] = {
      {"plain123", "plain123"},
      {"a b", "a%20b"},
      {"%&=+", "%25%26%3D%2B"},
      {std::string("\t\r\n\x00\x20!", 6), "%09%0D%0A%00%20!"},
      {"?#/;:~\x7f", "?#/;:~\x7f"},
      {"\xc4\xe3\x95\x5c\x81\x40\xfe\xfe", "\xc4\xe3\x95\x5c\x81\x40\xfe\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(requests::EncodeFormValue(c.value), c.encoded) << c.value;
  // FormLine joins name=value pairs with "&" and encodes only the values; trailing spaces survive
  // as %20.
  EXPECT_EQ(requests::FormLine({{"username", "u"}, {"password", "p w "}}), "username=u&password=p%20w%20");
}

// One row of the table: the server's raw answer, the expected reply, and whether the error reply
// is expected instead.
struct StatusCase {
  const char* name;
  std::string answer;
  std::string reply;  // empty string stands for the empty reply
  bool error;
};

class RequestStatus : public testing::TestWithParam<StatusCase> {};

// Each case uses its own server and INI, made current only around the one call and cleared before
// the checks.
TEST_P(RequestStatus, GivesReplyEmptyOrError) {
  CaptureServer server(GetParam().answer);
  testsupport::TempFolder tmp{"requests_status"};
  const fs::path dir = tmp.Path();
  std::ofstream(dir / "c.ini", std::ios::binary) << "[Service_Host]\r\nLine1=" << server.base() << "\r\n";
  CompanyIni ini((dir / "c.ini").string());
  FakeSession session;
  SetCurrentCompanyIni(&ini);
  SetCurrentSession(&session);
  std::string reply = requests::Get_balance("u", "p");
  SetCurrentSession(nullptr);
  SetCurrentCompanyIni(nullptr);
  // When error is set the reply must be kError; otherwise it must equal the given reply, the empty
  // string meaning the empty reply.
  EXPECT_EQ(reply, GetParam().error ? kError : GetParam().reply);
  // Exactly one request reaches the server in every case, so none is sent twice.
  EXPECT_EQ(server.requests().size(), 1u);
}

// A 200 gives its body unchanged, GBK bytes included; a 301 or 302, or a 200 with a Location
// header, gives an empty reply; 304, 404 and 500 give the error reply. The last argument makes
// each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestStatus,
    testing::Values(
        StatusCase{"Ok", Answer("200 OK", "3|12.5"), "3|12.5", false},
        StatusCase{"OkGbkBody", Answer("200 OK", "1|\xd3\xc3\xbb\xa7"), "1|\xd3\xc3\xbb\xa7", false},
        StatusCase{"Moved", Answer("301 Moved Permanently", "3|1", "Location: /x\r\n"), "", false},
        StatusCase{"Found", Answer("302 Found", "3|1", "Location: http://127.0.0.1:1/\r\n"), "", false},
        StatusCase{"OkWithLocation", Answer("200 OK", "3|1", "Location: /x\r\n"), "", false},
        StatusCase{"NotModified", "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n", "", true},
        StatusCase{"NotFound", Answer("404 Not Found", "3|1"), "", true},
        StatusCase{"ServerError", Answer("500 Internal Server Error", "3|1"), "", true}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST_F(Requests, RefusedConnectionGivesTheErrorReplyAtOnce) {
  WriteHosts("http://127.0.0.1:" + std::to_string(testhttp::RefusingPort()) + "/", two_.base());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(requests::Get_balance("u", "p"), kError);
  EXPECT_EQ(requests::SendMessage("u", "p", "1|", "c"), kError);
  // Both calls return within two seconds, so a refused connection is not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Requests, StalledServerGivesTheErrorReplyAfterItsTimeOut) {
  // With the stall flag set the server takes the request but never answers.
  CaptureServer stalled(Answer("200 OK", "1|late"), /*stall=*/true);
  WriteHosts(stalled.base(), two_.base());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(requests::ChangePassword("u", "p", "q"), kError);  // 5000 ms
  auto took = std::chrono::steady_clock::now() - start;
  // At least the 5000 ms time-out has passed, yet less than twice it, and one request arrived, so
  // the call gives up after one attempt.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::milliseconds(9000)) << "one time-out, not two";
  EXPECT_EQ(stalled.requests().size(), 1u);
}

TEST_F(Requests, NoLineOrNoAddressSendsNothing) {
  fs::path file = WriteFile("m.qxm", "data");
  // Every one of the four calls must return the error reply without connecting.
  auto all_four = [&] {
    EXPECT_EQ(requests::Get_balance("u", "p"), kError);
    EXPECT_EQ(requests::ChangePassword("u", "p", "q"), kError);
    EXPECT_EQ(requests::SendMessage("u", "p", "1|", "c"), kError);
    EXPECT_EQ(requests::SendMms("u", "p", "1|", "t", file.string()), kError);
  };
  // Indexes -1 and 2 name neither Line1 nor Line2.
  for (int line : {-1, 2}) {
    session_.line = line;
    all_four();
  }
  session_.line = 0;
  // Having no current session also means having no line.
  SetCurrentSession(nullptr);
  all_four();
  SetCurrentSession(&session_);
  WriteHosts("softweb/", "127.0.0.1/");  // not base addresses
  all_four();
  // Line2 holds no base address either.
  session_.line = 1;
  all_four();
  // Connections are counted rather than requests, so even a connection opened without sending
  // would fail here.
  EXPECT_EQ(one_.connections() + two_.connections(), 0u);
}

TEST_F(Requests, UnreadableMmsFileSendsNothing) {
  // A missing file and a folder are both refused before any connection is made.
  EXPECT_EQ(requests::SendMms("u", "p", "1|", "t", (dir_ / "missing.qxm").string()), kError);
  EXPECT_EQ(requests::SendMms("u", "p", "1|", "t", dir_.string()), kError);  // a folder
  EXPECT_EQ(one_.connections(), 0u);
}

TEST_F(Requests, ProxyFromTheEnvironmentIsIgnored) {
  CaptureServer proxy(Answer("200 OK", "3|proxy"));
  // Both spellings are set, so the request would reach this server if either were honoured.
  setenv("http_proxy", proxy.base().c_str(), 1);
  setenv("HTTP_PROXY", proxy.base().c_str(), 1);
  std::string reply = requests::Get_balance("u", "p");
  // Cleared before the checks so a failing check cannot leave a proxy in the environment for later
  // tests.
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  EXPECT_EQ(reply, "3|1000");
  EXPECT_EQ(proxy.connections(), 0u);
}

TEST_F(Requests, GetForRecordsAndNoticeSendsContentTypeWithoutLength) {
  one_.set_response(Answer("200 OK", "Version=6.8\r\n"));
  std::string body;
  // GetBytes takes a full URL, a time-out of 6000 and an output body; with an empty third argument
  // no Referer is sent, and the result tells whether the body is usable.
  ASSERT_TRUE(requests::GetBytes(one_.base() + "softweb/message.txt", 6000, "", &body));
  EXPECT_EQ(body, "Version=6.8\r\n");
  // A GET carries Content-Type but neither Content-Length nor a body.
  EXPECT_EQ(one_.last(),
            "GET /softweb/message.txt HTTP/1.1\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n" +
            Host(one_) + kAcceptLines + kUserAgentLine + "\r\n");
  one_.set_response(Answer("404 Not Found", ""));
  // A 404 gives false.
  EXPECT_FALSE(requests::GetBytes(one_.base() + "x", 6000, "", &body));
}

}  // namespace

namespace {

// Every reply has its cap: the coded replies and the notice a small one, record lists a
// larger one. A reply over its cap is the error reply, and comes quickly.
TEST_F(Requests, RepliesOverTheirCapsAreFailedRequests) {
  fs::path file = WriteFile("m.qxm", "data");
  // The coded cap bounds whole reply bodies: "3|" plus coded-2 digits is exactly coded bytes and
  // is accepted, two bytes past it fails; the record list of 1 MiB plus two bytes, read through
  // PostForm with its last argument true, is accepted.
  const size_t coded = requests::kCodedReplyCap;
  // 2 << 20 is 2 MiB, far past the coded cap.
  const std::string big(2 << 20, '9');
  struct Case {
    const char* what;
    std::string body;
    std::function<std::string()> request;
    bool failed;
  } cases[] = {
      {"login error", "error|" + big, [] { return requests::Get_balance("u", "p"); }, true},
      {"login balance", "3|" + big, [] { return requests::Get_balance("u", "p"); }, true},
      {"login at the cap", "3|" + std::string(coded - 2, '9'), [] { return requests::Get_balance("u", "p"); }, false},
      {"password change", "1|" + std::string(coded, 'x'), [] { return requests::ChangePassword("u", "p", "q"); }, true},
      {"sms", "7|" + std::string(coded, '1'), [] { return requests::SendMessage("u", "p", "1|", "c"); }, true},
      {"mms", "7|" + std::string(coded, '1'), [&] { return requests::SendMms("u", "p", "1|", "t", file.string()); }, true},
      {"record list", "1|" + std::string(1 << 20, 'r'),
       [this] { return requests::PostForm(one_.base(), "softweb/Consumerlog.asp", {{"username", "u"}}, 6000, true); },
       false},
  };
  // Each case sets the answer, makes one call and must end within three seconds, so an oversized
  // reply is dropped without waiting for a time-out.
  for (const Case& c : cases) {
    one_.set_response(Answer("200 OK", c.body));
    auto start = std::chrono::steady_clock::now();
    const std::string reply = c.request();
    EXPECT_EQ(reply == kError, c.failed) << c.what;
    // Only accepted replies must equal the body exactly.
    if (!c.failed) { EXPECT_EQ(reply, c.body) << c.what; }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what;
  }

  // The notice: one byte over its cap is no notice at all.
  std::string body;
  one_.set_response(Answer("200 OK", std::string(notice::kMaxNoticeBytes, 'n')));
  // With kMaxNoticeBytes passed as the last argument, exactly that many bytes are accepted.
  EXPECT_TRUE(requests::GetBytes(one_.base() + "softweb/message.txt", 6000, "", &body, notice::kMaxNoticeBytes));
  one_.set_response(Answer("200 OK", std::string(notice::kMaxNoticeBytes + 1, 'n')));
  EXPECT_FALSE(requests::GetBytes(one_.base() + "softweb/message.txt", 6000, "", &body, notice::kMaxNoticeBytes));
}

TEST_F(Requests, EndlessReplyEndsAtItsCap) {
  // The server sends these headers with no Content-Length and then keeps sending the chunk, so
  // only the reply cap can end the read.
  testhttp::StreamServer endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "error|" + std::string(4096, 'e'), 0);
  WriteHosts(endless.base(), two_.base());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(requests::Get_balance("u", "p"), kError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "not at a time-out";
  // 4 << 20 is 4 MiB; less than that sent means the client closed the connection early.
  EXPECT_LT(endless.sent(), size_t{4} << 20) << "the client stopped reading";
}

}  // namespace
