// HTTP layer against a raw capture server on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_folder.h"
#include "http_capture_server.h"
#include "http_client.h"

namespace {

using testhttp::Answer;
using testhttp::CaptureServer;
namespace fs = std::filesystem;

// Reads the whole file in binary mode so that raw and non-ASCII bytes compare exactly. A file that
// cannot be opened gives an empty string, because the stream copies nothing.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a keep-alive form POST whose headers are all set by hand, with Content-Length taken from
// the body size. The doubled Accept value and the User-Agent value that repeats its own name let
// the header test see that values go out exactly as given. Both time-outs are 3000 ms, which the
// longer-running tests below override.
http::Request Post(const std::string& url, const std::string& body) {
  http::Request r;
  r.method = "POST";
  r.url = url;
  r.has_body = true;
  r.body = body;
  r.headers = {{"Connection", "keep-alive"},
               {"Content-Type", "application/x-www-form-urlencoded"},
               {"Content-Length", std::to_string(body.size())},
               {"Host", "h.example"},
               {"Accept", "*/*, */*"},
               {"User-Agent", "User-Agent: test"}};
  r.connect_timeout_ms = r.read_timeout_ms = 3000;
  return r;
}

// The captured bytes must match exactly: only the given headers, in the given order, then the body
// unchanged. The body is 2 + 3000 + 3 + 2 = 3007 bytes and ends in two bytes above 0x7F.
TEST(Http, PostSendsExactlyTheGivenHeadersInOrder) {
  CaptureServer server;
  // Over 1 KiB: libcurl would otherwise ask for "Expect: 100-continue".
  std::string body = "a=" + std::string(3000, 'x') + "&b=\xd6\xd0";
  http::Result r = http::Perform(Post(server.base() + "softweb/login.asp?x=1", body));
  ASSERT_EQ(r.outcome, http::Outcome::kOk) << r.error;
  // A capture server built without an answer replies with this body.
  EXPECT_EQ(r.body, "3|100");
  EXPECT_EQ(server.last(),
            "POST /softweb/login.asp?x=1 HTTP/1.1\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n"
            "Host: h.example\r\n"
            "Accept: */*, */*\r\n"
            "User-Agent: User-Agent: test\r\n"
            "\r\n" + body);
}

// has_body stays false here, so the request line is GET and no Content-Length or body follows the
// blank line.
TEST(Http, GetCarriesNoBodyHeadersOfItsOwn) {
  CaptureServer server(Answer("200 OK", "Version=6.9"));
  http::Request r;
  r.url = server.base() + "softweb/message.txt";
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Host", "127.0.0.1"}};
  http::Result res = http::Perform(r);
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(res.body, "Version=6.9");
  EXPECT_EQ(server.last(),
            "GET /softweb/message.txt HTTP/1.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Host: 127.0.0.1\r\n\r\n");
}

// One row of the status table: the canned raw answer, the outcome it must give, and the body the
// Result must carry.
struct StatusCase {
  const char* name;
  std::string answer;
  http::Outcome outcome;
  std::string body;
};

class HttpStatus : public testing::TestWithParam<StatusCase> {};

// Each row sends one POST. The request count of 1 shows that a 3xx answer or a Location header is
// never followed to a second request.
TEST_P(HttpStatus, DecidesTheOutcome) {
  CaptureServer server(GetParam().answer);
  http::Result r = http::Perform(Post(server.base() + "p", "x=1"));
  EXPECT_EQ(r.outcome, GetParam().outcome) << r.error;
  EXPECT_EQ(r.body, GetParam().body);
  EXPECT_EQ(server.requests().size(), 1u);  // never followed
}

// Holds embedded zero bytes, so it is always wrapped with an explicit length. sizeof minus one
// drops the array's closing NUL.
const char kGzipped[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x33\x04\x00\xb7\xef\xdc\x83\x01\x00\x00\x00";

// The rows cover three outcomes. 2xx is kOk with the body kept. Any 3xx, and a 200 that carries
// Location, is kRedirected with the body emptied. 304, 404 and 500 are kFailed with an empty body.
// The lambda turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpStatus,
    testing::Values(
        StatusCase{"Ok", Answer("200 OK", "7|99"), http::Outcome::kOk, "7|99"},
        StatusCase{"CreatedEmpty", Answer("201 Created", ""), http::Outcome::kOk, ""},
        StatusCase{"MovedWithBody", Answer("301 Moved Permanently", "gone", "Location: /elsewhere\r\n"),
                   http::Outcome::kRedirected, ""},
        StatusCase{"FoundWithBodyNoLocation", Answer("302 Found", "body"), http::Outcome::kRedirected, ""},
        StatusCase{"OkWithLocation", Answer("200 OK", "3|1", "Location: http://127.0.0.1:1/\r\n"),
                   http::Outcome::kRedirected, ""},
        StatusCase{"NotModified", "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n",
                   http::Outcome::kFailed, ""},
        StatusCase{"NotFound", Answer("404 Not Found", "nope"), http::Outcome::kFailed, ""},
        StatusCase{"ServerError", Answer("500 Internal Server Error", "boom"), http::Outcome::kFailed, ""},
        // A compressed answer is taken as it arrives.
        StatusCase{"GzipNotDecoded",
                   Answer("200 OK", std::string(kGzipped, sizeof kGzipped - 1), "Content-Encoding: gzip\r\n"),
                   http::Outcome::kOk, std::string(kGzipped, sizeof kGzipped - 1)}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// Nothing accepts on RefusingPort, so the failure must come from the refusal itself and carry an
// error text. The 5 s bound only checks that no time-out was waited out.
TEST(Http, RefusedConnectionFailsQuickly) {
  auto start = std::chrono::steady_clock::now();
  http::Result r = http::Perform(Post("http://127.0.0.1:" + std::to_string(testhttp::RefusingPort()) + "/p", "x"));
  EXPECT_EQ(r.outcome, http::Outcome::kFailed);
  EXPECT_FALSE(r.error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "not at the 15 s time-out";
}

// With the 3000 ms connect time-out from Post and an 800 ms read time-out, the default deadline
// would be 4 × 3000 = 12000 ms. Ending under 5000 ms therefore shows that the read time-out ended
// the request. The 750 ms floor allows 50 ms of timer slack.
TEST(Http, StalledServerFailsAfterTheReadTimeout) {
  CaptureServer server(Answer("200 OK", "late"), /*stall=*/true);
  http::Request req = Post(server.base() + "p", "x=1");
  req.read_timeout_ms = 800;
  auto start = std::chrono::steady_clock::now();
  http::Result r = http::Perform(req);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.outcome, http::Outcome::kFailed);
  EXPECT_GE(took, std::chrono::milliseconds(750));
  EXPECT_LT(took, std::chrono::milliseconds(5000)) << "at the read time-out, not at the deadline";
}

// The cap is 65536 bytes. Exactly 8 × 8192 bytes passes. A Content-Length of 52428800 fails from
// the header alone. A body closed only by the connection fails, and so do chunks of hex 2000 =
// 8192 bytes. A single 65537-byte piece fails by one byte.
TEST(Http, BodyOverItsCapFailsTheRequest) {
  const int64_t cap = 64 * 1024;
  const std::string endless = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string head, piece;
    long pieces;
    bool ok;
  } cases[] = {
      {"ExactlyTheCap", "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\nConnection: close\r\n\r\n",
       std::string(8192, 'a'), 8, true},
      {"AnnouncedOverTheCap", "HTTP/1.1 200 OK\r\nContent-Length: 52428800\r\nConnection: close\r\n\r\n",
       std::string(8192, 'b'), -1, false},
      {"EndlessWithoutLength", endless, "error|" + std::string(8192, 'c'), -1, false},
      {"EndlessChunks", chunked, "2000\r\n" + std::string(8192, 'd') + "\r\n", -1, false},
      {"OneByteOver", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::string(65537, 'e'), 1, false},
  };
  for (const Case& c : cases) {
    // The third argument is the pause between pieces in ms, as in the trickle test below; here it
    // is 0.
    testhttp::StreamServer server(c.head, c.piece, 0, c.pieces);
    http::Request r = Post(server.base() + "p", "x=1");
    r.max_body_bytes = cap;
    auto start = std::chrono::steady_clock::now();
    http::Result res = http::Perform(r);
    EXPECT_EQ(res.ok(), c.ok) << c.name << ": " << res.error;
    // Each failure must come from the cap check while reading, not from a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name << ": not at a time-out";
    if (c.ok) { EXPECT_EQ(res.body.size(), static_cast<size_t>(cap)) << c.name; }
    // A failed request never hands back the part of the body it read, and its error text names the
    // size limit.
    if (!c.ok) {
      EXPECT_TRUE(res.body.empty()) << c.name;
      EXPECT_NE(res.error.find("larger than"), std::string::npos) << c.name << ": " << res.error;
    }
  }
}

// The download fails against its 1 MiB cap. The old file must keep its bytes, and the folder must
// still hold one entry, so no partial or temporary file is left beside it.
TEST(Http, DownloadOverItsCapLeavesTheFile) {
  testsupport::TempFolder tmp{"http_test"};
  const fs::path dir = tmp.Path();
  { std::ofstream(dir / "update.rar") << "old"; }
  testhttp::StreamServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::string(65536, 'z'), 0);
  http::Request r;
  r.url = server.base() + "zq.rar";
  r.max_body_bytes = 1 << 20;
  http::Result res = http::GetToFile(r, (dir / "update.rar").string(), http::Progress());
  EXPECT_EQ(res.outcome, http::Outcome::kFailed);
  EXPECT_EQ(Slurp(dir / "update.rar"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A deadline of 0 means the default: Deadline() gives 4 × max(300, 500) = 2000 ms. A set deadline
// of 900 is used as it is. Either way the error text is exactly "deadline passed", and the run may
// end no more than 50 ms early.
TEST(Http, TricklingServerMeetsTheDeadline) {
  // One byte every 150 ms resets the read time-out for ever; the deadline ends it.
  testhttp::StreamServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n", "x", 150);
  struct Case {
    long deadline_ms;
    long expect_ms;  // when it ends
  } cases[] = {
      {0, 4 * 500},  // four times the longer time-out
      {900, 900},
  };
  for (const Case& c : cases) {
    http::Request r = Post(server.base() + "p", "x=1");
    r.connect_timeout_ms = 300;
    r.read_timeout_ms = 500;
    r.deadline_ms = c.deadline_ms;
    EXPECT_EQ(r.Deadline(), c.expect_ms);
    auto start = std::chrono::steady_clock::now();
    http::Result res = http::Perform(r);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(res.outcome, http::Outcome::kFailed);
    EXPECT_EQ(res.error, "deadline passed");
    EXPECT_GE(took, std::chrono::milliseconds(c.expect_ms - 50));
    EXPECT_LT(took, std::chrono::milliseconds(c.expect_ms + 5000));  // the trickle alone lasts hours
  }
}

// A bare path, an empty string, an ftp address that points at the live server, and an http address
// with no host all fail. Zero connections shows they are turned down before any socket is opened.
TEST(Http, AddressesWithoutHostOrOfOtherSchemesSendNothing) {
  CaptureServer server;
  for (const std::string& url : {std::string("softweb/login.asp"), std::string(""),
                                "ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
                                std::string("http:///softweb/login.asp")}) {
    http::Result r = http::Perform(Post(url, "x=1"));
    EXPECT_EQ(r.outcome, http::Outcome::kFailed) << url;
  }
  EXPECT_EQ(server.connections(), 0u);
}

// Every usual proxy variable points at a second capture server. no_proxy is cleared so that
// nothing exempts 127.0.0.1. The variables are cleared again right after Perform, so later tests
// run without them. The request must reach the target directly while the proxy sees no connection.
TEST(Http, ProxyFromTheEnvironmentIsIgnored) {
  CaptureServer target, proxy;
  for (const char* var : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    setenv(var, proxy.base().c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  http::Result r = http::Perform(Post(target.base() + "p", "x=1"));
  for (const char* var : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) unsetenv(var);
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(proxy.connections(), 0u);
}

// The scheme comes back lower-cased and an empty path becomes "/". The Host header leaves out the
// port when it is the scheme's default (80 for http, 443 for https) and keeps it otherwise.
// Addresses without a scheme, or with the file scheme, are refused.
TEST(Http, AddressParts) {
  struct Case {
    const char* url;
    bool ok;
    const char *scheme, *host, *path, *host_header;
  } cases[] = {
      {"http://127.0.0.1:8808/softweb/a.asp", true, "http", "127.0.0.1", "/softweb/a.asp", "127.0.0.1:8808"},
      {"http://sms.example/", true, "http", "sms.example", "/", "sms.example"},
      {"HTTPS://sms.example:443", true, "https", "sms.example", "/", "sms.example"},
      {"http://sms.example:80/x?y=1", true, "http", "sms.example", "/x?y=1", "sms.example"},
      {"https://sms.example:8443/", true, "https", "sms.example", "/", "sms.example:8443"},
      {"sms.example/softweb/", false, "", "", "", ""},
      {"file:///etc/passwd", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    http::Address a;
    ASSERT_EQ(http::ParseAddress(c.url, &a), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(a.scheme, c.scheme) << c.url;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.path, c.path) << c.url;
    EXPECT_EQ(http::HostHeader(a), c.host_header) << c.url;
  }
}

TEST(HttpDownload, WholeAnswerReplacesTheFile) {
  // Byte i is i × 7 truncated to char, so the 200000-byte payload runs through every byte value,
  // zero included, and tests the file write as binary.
  std::string payload(200000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  CaptureServer server(Answer("200 OK", payload));
  testsupport::TempFolder tmp{"http_test"};
  const fs::path dir = tmp.Path();
  { std::ofstream(dir / "update.rar") << "old"; }
  http::Request r;
  r.url = server.base() + "softweb/update/zq.rar";
  int64_t last = 0, total = 0;
  // The callback gets bytes so far and the total, and returns true to go on. Afterwards the total
  // must equal the payload size, and the last count may not exceed it.
  http::Result res = http::GetToFile(r, (dir / "update.rar").string(), [&](int64_t got, int64_t all) {
    last = got;
    total = all;
    return true;
  });
  ASSERT_EQ(res.outcome, http::Outcome::kOk) << res.error;
  EXPECT_EQ(Slurp(dir / "update.rar"), payload);
  EXPECT_EQ(total, static_cast<int64_t>(payload.size()));
  EXPECT_LE(last, total);
  // One entry left means the download replaced update.rar and left no side file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A 404, a redirect, and a progress callback that returns false all give kFailed. In each case the
// file keeps "old" and no extra file remains in the folder.
TEST(HttpDownload, FailureOrAbortLeavesTheOldFileAlone) {
  testsupport::TempFolder tmp{"http_test"};
  const fs::path dir = tmp.Path();
  { std::ofstream(dir / "update.rar") << "old"; }
  struct Case {
    const char* name;
    std::string answer;
    bool abort;
  } cases[] = {
      {"NotFound", Answer("404 Not Found", "missing"), false},
      {"Redirect", Answer("302 Found", "x", "Location: /y\r\n"), false},
      {"Aborted", Answer("200 OK", std::string(100000, 'n')), true},
  };
  for (const Case& c : cases) {
    CaptureServer server(c.answer);
    http::Request r;
    r.url = server.base() + "zq.rar";
    http::Result res = http::GetToFile(r, (dir / "update.rar").string(),
                                       [&](int64_t, int64_t) { return !c.abort; });
    EXPECT_EQ(res.outcome, http::Outcome::kFailed) << c.name;
    EXPECT_EQ(Slurp(dir / "update.rar"), "old") << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.name;
  }
}

}  // namespace
