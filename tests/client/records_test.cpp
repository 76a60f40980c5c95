// Account records without windows: the three reply kinds decoded into rows, the code
// table, the export bytes, the query lock, the download naming and the download itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../platform/http_capture_server.h"
#include "company_ini.h"
#include "gbk.h"
#include "records.h"
#include "requests.h"
#include "session.h"
#include "test_support.h"
#include "temp_folder.h"
#include "../../fuzz/records/records_fuzz_body.h"

namespace {

namespace fs = std::filesystem;
using records::Outcome;
using testhttp::Answer;
using testhttp::CaptureServer;

// Reply bytes and the expected messages are GBK, so each UTF-8 literal goes through gbk::FromUtf8
// here; a failed conversion is reported as a test failure, and the partial output is still
// returned so the caller's comparison also fails.
std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// Double-byte characters whose trail bytes are delimiters of the record lists.
const std::string kTrailCaret = "\x81\x5e";    // 乛: trail "^"
// In each pair the lead byte 0x81 makes the next byte part of the character, so a parser that
// searches raw bytes for delimiters would wrongly split inside these characters.
const std::string kTrailBracket = "\x81\x5b";  // 乕: trail "["
const std::string kTrailBackslash = "\x81\x5c";  // 乗: trail "\"
const std::string kTrailBar = "\x81\x7c";      // 亅: trail "|"

// DecodeCode compares the whole code text: only "4" gives rows, and "04" and "4 " fall to Unknown,
// so it neither trims nor parses numbers. The second argument is the balance that the code-3
// message shows, here "12".
TEST(RecordsCodes, TheTableOfTheThreeQueries) {
  struct Case {
    std::string code;
    Outcome outcome;
    const char* message;
  } cases[] = {
      {"4", Outcome::Rows, ""},
      {"1", Outcome::Refused, "用户名或者密码错误"},
      {"2", Outcome::Refused, "帐户被停用"},
      {"3", Outcome::Refused, "余额不足，当前余额为：12"},
      {"error", Outcome::Failed, "连接服务器超时，请检查网络！"},
      {"", Outcome::Unknown, ""},
      {"5", Outcome::Unknown, ""},
      {"04", Outcome::Unknown, ""},
      {"4 ", Outcome::Unknown, ""},
  };
  for (const Case& c : cases) {
    const records::Decoded d = records::DecodeCode(c.code, "12");
    EXPECT_EQ(d.outcome, c.outcome) << "'" << c.code << "'";
    EXPECT_EQ(d.message, G(c.message)) << "'" << c.code << "'";
  }
}

// For code 3, the received and send-log parsers show everything after "3|" as the balance
// ("50|x"), while the numbers parser shows only the next piece ("50").
TEST(RecordsCodes, BalanceTextTakesTheRestOrPieceOne) {
  EXPECT_EQ(records::ParseReceivedReply("3|50|x", "u").decoded.message, G("余额不足，当前余额为：50|x"));
  EXPECT_EQ(records::ParseSendLogReply("3|50|x").decoded.message, G("余额不足，当前余额为：50|x"));
  EXPECT_EQ(records::ParseNumbersReply("3|50|x").decoded.message, G("余额不足，当前余额为：50"));
  // The error reply of a failed request is a failure of each query.
  EXPECT_EQ(records::ParseSendLogReply(std::string("error|") + G("连接服务器超时，请检查网络！")).decoded.outcome,
            Outcome::Failed);
  // A redirect gives an empty reply: nothing to show.
  EXPECT_EQ(records::ParseReceivedReply("", "u").decoded.outcome, Outcome::Unknown);
  EXPECT_EQ(records::ParseNumbersReply("").decoded.outcome, Outcome::Unknown);
}

// matched means the record began with a digit; only such rows get a filled time, number and
// content.
TEST(RecordsReceived, RecordsBecomeRows) {
  struct Row {
    bool matched;
    std::string time, number, content;
  };
  struct Case {
    const char* what;
    std::string reply;
    int count;
    std::vector<Row> rows;
  } cases[] = {
      {"empty rest", "4|", 0, {}},
      {"two records",
       "4|13800138000*2026-12-01 09:15:00^" + G("收到，谢谢") + "[$$]" + "13912345678 * 2026-12-10 18:30:12 ^ " +
           G("开会吗") + " [$$]",
       2,
       {{true, "2026-12-01 09:15:00", "13800138000", G("收到，谢谢")},
        {true, "2026-12-10 18:30:12", "13912345678", G("开会吗")}}},
      {"not starting with a digit: an empty row, still counted",
       "4|+8613800138000*t^c[$$]13900000000*t2^c2[$$]", 2,
       {{false, "", "", ""}, {true, "t2", "13900000000", "c2"}}},
      {"CR LF and GBK inside the content, a trail '[' before \"$$]\"",
       "4|13800138000*t^" + G("第一行") + "\r\n" + kTrailBracket + "$$]" + kTrailBar + "^*[$$]", 1,
       {{true, "t", "13800138000", G("第一行") + "\r\n" + kTrailBracket + "$$]" + kTrailBar + "^*"}}},
      {"a trail '^' inside the time", "4|13800138000*" + kTrailCaret + "t^c[$$]", 1,
       {{true, kTrailCaret + "t", "13800138000", "c"}}},
      {"text after the last [$$] is no record", "4|13800138000*t^c[$$]13900000000*t^c", 1,
       {{true, "t", "13800138000", "c"}}},
      {"no \"^\": an empty row", "4|13800138000*" + kTrailCaret + "[$$]", 1, {{false, "", "", ""}}},
  };
  // Every case must decode as Rows; the cases differ only in how the text after "4|" splits into
  // records.
  for (const Case& c : cases) {
    const records::ReceivedResult r = records::ParseReceivedReply(c.reply, "demo");
    EXPECT_EQ(r.decoded.outcome, Outcome::Rows) << c.what;
    // count counts each record closed by "[$$]", blank rows included, so "+86..." still adds one.
    EXPECT_EQ(r.count, c.count) << c.what;
    ASSERT_EQ(r.rows.Rows(), c.rows.size()) << c.what;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const Row& w = c.rows[i];
      // Each row has four cells: time, number, the user name passed to the parser (only on matched
      // rows, empty otherwise) and content. Spaces around "*" and "^" are trimmed, as the "two
      // records" case shows.
      EXPECT_EQ(r.rows.Row(i), std::vector<std::string>({w.time, w.number, w.matched ? "demo" : "", w.content}))
          << c.what << " row " << i;
    }
  }
  // The count text puts the number into the fixed GBK sentence, e.g. 2 gives the two-record line.
  EXPECT_EQ(records::ReceivedCountText(2), G("共有2条回复记录"));
}

TEST(RecordsSendLog, RecordsBecomeRowsInColumnOrder) {
  const std::string sep = "[**]";
  // rec builds one send-log record of seven fields in reply order: id, 3, text, status, kind,
  // file, time.
  auto rec = [&](const std::string& id, const std::string& text, const std::string& kind, const std::string& file) {
    return id + sep + "3" + sep + text + sep + G("发送成功") + sep + kind + sep + file + sep + "2026-12-12 16:45:09";
  };
  // The bracket's trail byte followed by "**]" forms "[**]" in raw bytes, so this text only
  // survives if the parser steps over double-byte characters.
  const std::string tricky = G("标题") + "\r\n" + kTrailBracket + "**]" + kTrailBar;

  const records::SendLogResult three = records::ParseSendLogReply(
      "4|" + rec("1003", G("贺卡"), G("彩信"), "mms1003.qxm") + "[$$]" + rec("1002", tricky, G("短信"), "") + "[$$]" +
      rec("1001", "x", G("短信"), "") + "[$$]");
  EXPECT_EQ(three.decoded.outcome, Outcome::Rows);
  ASSERT_EQ(three.rows.Rows(), 3u);
  // The parser reorders fields into column order: id, time, the 3, status, kind, file, then text
  // last.
  EXPECT_EQ(three.rows.Row(0), std::vector<std::string>({"1003", "2026-12-12 16:45:09", "3", G("发送成功"), G("彩信"),
                                                         "mms1003.qxm", G("贺卡")}));
  EXPECT_EQ(three.rows.Cell(1, records::kSendText), tricky) << "a trail '[' before \"**]\" is no separator";
  EXPECT_EQ(three.rows.Cell(2, records::kSendId), "1001");

  // "4|" with nothing after it is a successful query with no rows.
  EXPECT_TRUE(records::ParseSendLogReply("4|").rows.Empty());

  // A short record fails the query; the rows before it stay.
  const records::SendLogResult shortOne = records::ParseSendLogReply(
      "4|" + rec("1", "a", G("短信"), "") + "[$$]" + "2[**]3[**]t[**]s[**]k[**]f[$$]" + rec("3", "c", G("短信"), "") +
      "[$$]");
  // The second record has only six fields. That turns the whole query into a failure with the
  // timeout message, and parsing stops, so the third record is never added.
  EXPECT_EQ(shortOne.decoded.outcome, Outcome::Failed);
  EXPECT_EQ(shortOne.decoded.message, G("连接服务器超时，请检查网络！"));
  ASSERT_EQ(shortOne.rows.Rows(), 1u);
  EXPECT_EQ(shortOne.rows.Cell(0, records::kSendId), "1");
}

// Numbers are the pieces between "4|" and the last bar: a trailing piece with no bar after it is
// dropped, a reply with no bar at all gives none, and an empty piece between two bars is kept.
TEST(RecordsNumbers, PiecesBetweenTheCodeAndTheLastBar) {
  struct Case {
    std::string reply;
    std::vector<std::string> numbers;
  } cases[] = {
      {"4|", {}},
      {"4|13800138000|13912345678|", {"13800138000", "13912345678"}},
      {"4|13800138000|13912345678", {"13800138000"}},
      {"4", {}},
      {"4||x|", {"", "x"}},
  };
  for (const Case& c : cases) {
    const records::NumbersResult r = records::ParseNumbersReply(c.reply);
    EXPECT_EQ(r.decoded.outcome, Outcome::Rows) << c.reply;
    std::vector<std::string> got;
    for (size_t i = 0; i < r.numbers.Rows(); ++i) got.emplace_back(r.numbers.Cell(i, 0));
    EXPECT_EQ(got, c.numbers) << c.reply;
  }
}

TEST(RecordsExport, GoldenBytes) {
  // rowsOf fills cells in order, wrapping every `columns` cells, so eight cells at four columns
  // make two rows.
  auto rowsOf = [](int columns, const std::vector<std::string>& cells) {
    records::CellRows rows(columns);
    for (const std::string& c : cells) rows.Add(c);
    return rows;
  };
  const records::CellRows rows =
      rowsOf(4, {"2026-12-01 09:15:00", "13800138000", "demo", G("收到，谢谢"), "", "", "", ""});
  // Each cell is followed by two spaces, the last one too, and each row ends in CRLF; the blank
  // second row becomes four times two spaces, i.e. eight spaces.
  EXPECT_EQ(records::ReceivedExport(rows),
            G("收到短信记录") + "\r\n" + "2026-12-01 09:15:00  13800138000  demo  " + G("收到，谢谢") +
                "  \r\n"
                "        \r\n");
  EXPECT_EQ(records::ReceivedExport(records::CellRows(4)), G("收到短信记录") + "\r\n");
  // The numbers export opens with the ID line, then one number per CRLF-ended line; with no rows
  // only the ID line remains.
  EXPECT_EQ(records::NumbersExport("1003", rowsOf(1, {"13800138000", "13912345678"})),
            G("ID号：") + "1003\r\n13800138000\r\n13912345678\r\n");
  EXPECT_EQ(records::NumbersExport("7", records::CellRows(1)), G("ID号：") + "7\r\n");
}

// ".txt" is kept when the path already ends with it in any letter case; "outtxt" lacks the dot and
// "out.txt.bak" ends otherwise, so both gain it.
TEST(RecordsExport, TxtIsAppendedOnlyWhenMissing) {
  struct Case {
    const char* chosen;
    const char* path;
  } cases[] = {
      {"/home/u/out", "/home/u/out.txt"},     {"/home/u/out.txt", "/home/u/out.txt"},
      {"/home/u/out.TXT", "/home/u/out.TXT"}, {"/home/u/out.txt.bak", "/home/u/out.txt.bak.txt"},
      {"/home/u/outtxt", "/home/u/outtxt.txt"}, {"/home/u/回复", "/home/u/回复.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(records::ExportPath(c.chosen), c.path) << c.chosen;
}

TEST(RecordsDate, YearMonthDayWithoutLeadingZeros) {
  EXPECT_EQ(records::QueryDate(2026, 1, 5), "2026-1-5");
  EXPECT_EQ(records::QueryDate(2026, 12, 15), "2026-12-15");
}

// Remaining is in milliseconds: 60000 minus the time since the last press, floored at 0. For
// example, a press at 1000 and now 31000 leave 30000. A clock before the press (999) still reports
// the full 60000, and no press at all reports 0.
TEST(RecordsLock, SixtySecondsOnTheClock) {
  records::QueryLock lock;
  EXPECT_EQ(lock.Remaining(5), 0) << "open before the first press";
  lock.Press(1000);
  struct Case {
    std::int64_t now, remaining;
  } cases[] = {{1000, 60000}, {31000, 30000}, {60999, 1}, {61000, 0}, {500000, 0}, {999, 60000}};
  for (const Case& c : cases) EXPECT_EQ(lock.Remaining(c.now), c.remaining) << c.now;
  lock.Press(70000);
  // Pressing again restarts the sixty seconds from the new time, so 59999 ms later one remains.
  EXPECT_EQ(lock.Remaining(70000 + 59999), 1) << "a new press locks again";
}

// DownloadName keeps only what follows the last '/' or '\' and rejects empty, ".", "..", control
// bytes (CR, LF, NUL, ESC, DEL) and bytes that are not valid GBK; a backslash that is a trail byte
// is not a separator.
TEST(RecordsDownload, OnlyTheLastComponentOfASafeName) {
  struct Case {
    const char* what;
    std::string from;
    bool ok;
    std::string name;
  } cases[] = {
      {"plain", "mms1003.qxm", true, "mms1003.qxm"},
      {"a path", "/etc/cron.d/x.qxm", true, "x.qxm"},
      {"parents", "../../.bashrc", true, ".bashrc"},
      {"backslashes", "..\\..\\a.qxm", true, "a.qxm"},
      {"GBK name", G("贺卡.qxm"), true, G("贺卡.qxm")},
      {"trail backslash is no separator", kTrailBackslash + ".qxm", true, kTrailBackslash + ".qxm"},
      {"empty", "", false, ""},
      {"dot", ".", false, ""},
      {"dot dot", "..", false, ""},
      {"ends in dot dot", "a/..", false, ""},
      {"ends in a separator", "a/", false, ""},
      {"line break", "a\r\n.qxm", false, ""},
      {"NUL", std::string("a\0b", 3), false, ""},
      {"escape", "a\x1b[2J", false, ""},
      {"DEL", "a\x7f", false, ""},
      {"not GBK", "a\xff.qxm", false, ""},
      {"lone lead byte", "a\x81", false, ""},
  };
  for (const Case& c : cases) {
    // The output starts as "unchanged" but is checked only on success, so nothing is asserted
    // about it after a refusal.
    std::string name = "unchanged";
    EXPECT_EQ(records::DownloadName(c.from, &name), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.what;
    }
  }
}

TEST(RecordsDownload, AddressAndSavedName) {
  EXPECT_EQ(records::DownloadAddress("http://h/d/", "mms1003.qxm"), "http://h/d/mms1003.qxm");
  // The name is appended to the base with space, %, #, ? and & percent-encoded, and GBK bytes are
  // percent-encoded byte by byte rather than turned into UTF-8.
  EXPECT_EQ(records::DownloadAddress("http://h/", "a b%#?&.qxm"), "http://h/a%20b%25%23%3F%26.qxm");
  EXPECT_EQ(records::DownloadAddress("http://h/", G("贺卡.qxm")), "http://h/%BA%D8%BF%A8.qxm");
  // The folder and name are joined with no separator added, so "/a/x" gives "/a/xm.qxm"; the GBK
  // name becomes UTF-8 in the saved path.
  EXPECT_EQ(records::DownloadSavePath("/a/x", "m.qxm"), "/a/xm.qxm");
  EXPECT_EQ(records::DownloadSavePath("/a/", G("贺卡.qxm")), "/a/贺卡.qxm");
}

// SetUp writes a Company_Info.ini that points both lines and the download host at the capture
// server, then installs it and session_ as the current globals; TearDown clears both before the
// fixture members they point to are destroyed.
class RecordsWire : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
    const std::string base = server_.base();
    std::string ini = "[Service_Host]\r\nLine1=" + base + "\r\nLine2=" + base + "\r\nDownload=" + base + "\r\n";
    FILE* f = std::fopen((dir_ / "Company_Info.ini").c_str(), "wb");
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
    ini_ = std::make_unique<CompanyIni>((dir_ / "Company_Info.ini").string());
    SetCurrentCompanyIni(ini_.get());
    SetCurrentSession(&session_);
  }
  void TearDown() override {
    SetCurrentSession(nullptr);
    SetCurrentCompanyIni(nullptr);
  }
  // Body is everything after the blank line that ends the headers; Line is the request line.
  static std::string Body(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }
  static std::string Line(const std::string& request) { return request.substr(0, request.find("\r\n")); }

  class Session : public SessionSource {
   public:
    std::string UserName() const override { return "u"; }
    std::string Password() const override { return "p"; }
    int LineIndex() const override { return 0; }
  } session_;
  // Every request is answered "4|" unless a test sets another response.
  CaptureServer server_{Answer("200 OK", "4|")};
  testsupport::TempFolder tmp_{"records_test"};
  // dir_ reads tmp_, which works only because tmp_ is declared, and so built, first.
  const fs::path dir_ = tmp_.Path();
  std::unique_ptr<CompanyIni> ini_;
};

TEST_F(RecordsWire, TheThreeQueriesPostTheirFormLines) {
  // The request returns the reply body, and form values are percent-encoded: "u&1" becomes
  // "u%261".
  EXPECT_EQ(records::RequestReceived("u&1", "p", "2026-1-5", "2026-12-15"), "4|");
  EXPECT_EQ(Line(server_.last()), "POST /softweb/receive.asp HTTP/1.1");
  EXPECT_EQ(Body(server_.last()), "username=u%261&password=p&startime=2026-1-5&endtime=2026-12-15");
  EXPECT_NE(server_.last().find("Referer: " + server_.base() + "\r\n"), std::string::npos);
  records::RequestSendLog("u", "p");
  EXPECT_EQ(Line(server_.last()), "POST /softweb/Consumerlog.asp HTTP/1.1");
  EXPECT_EQ(Body(server_.last()), "username=u&password=p");
  records::RequestNumbers("u", "p", "1003");
  EXPECT_EQ(Line(server_.last()), "POST /softweb/numberlist.asp HTTP/1.1");
  EXPECT_EQ(Body(server_.last()), "username=u&password=p&id=1003");
}

// A reply over the cap says it is too large, also when its length is not announced; one at
// the cap is taken.
TEST_F(RecordsWire, ReplyOverTheCapIsToldTooLarge) {
  const std::string tooLarge = G("服务器返回的记录过大（超过4MB），无法显示！");
  // "4|" plus kRecordReplyCap-2 bars is exactly the cap in length, and it parses into
  // kRecordReplyCap-2 empty numbers.
  const std::string atCap = "4|" + std::string(requests::kRecordReplyCap - 2, '|');
  struct Case {
    const char* what;
    std::string answer;
    bool taken;
  } cases[] = {
      {"at the cap", Answer("200 OK", atCap), true},
      {"one byte over", Answer("200 OK", atCap + "|"), false},
      {"over, without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + atCap + "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.set_response(c.answer);
    const std::string reply = records::RequestNumbers("u", "p", "1");
    const records::NumbersResult r = records::ParseNumbersReply(reply);
    if (c.taken) {
      EXPECT_EQ(r.decoded.outcome, Outcome::Rows);
      EXPECT_EQ(r.numbers.Rows(), requests::kRecordReplyCap - 2);
    } else {
      // An oversize reply is replaced by TooLargeReply, which each of the three parsers decodes as
      // the same too-large failure message.
      EXPECT_EQ(reply, records::TooLargeReply());
      EXPECT_EQ(r.decoded.outcome, Outcome::Failed);
      EXPECT_EQ(r.decoded.message, tooLarge);
      EXPECT_EQ(records::ParseReceivedReply(reply, "u").decoded.message, tooLarge);
      EXPECT_EQ(records::ParseSendLogReply(reply).decoded.message, tooLarge);
    }
  }
  // Every other failure keeps its message.
  EXPECT_EQ(records::DecodeCode("error", "x").message, G("连接服务器超时，请检查网络！"));
}

TEST_F(RecordsWire, DownloadOutcomes) {
  struct Case {
    const char* what;
    std::string answer;
    records::Fetch fetch;
    std::string bytes;
  } cases[] = {
      {"a file", Answer("200 OK", std::string("QXM\0\x01\xff", 6)), records::Fetch::Ok, std::string("QXM\0\x01\xff", 6)},
      {"exactly the cap", Answer("200 OK", std::string(16, 'a')), records::Fetch::Ok, std::string(16, 'a')},
      {"over the cap", Answer("200 OK", std::string(17, 'a')), records::Fetch::Failed, ""},
      {"empty", Answer("200 OK", ""), records::Fetch::Empty, ""},
      {"a redirect", Answer("302 Found", "moved", "Location: http://elsewhere/\r\n"), records::Fetch::Empty, ""},
      {"not found", Answer("404 Not Found", "no"), records::Fetch::Failed, ""},
  };
  for (const Case& c : cases) {
    server_.set_response(c.answer);
    std::string bytes = "stale";
    // The third argument, 16, is the byte cap the cases exercise: 16 bytes succeed and 17 fail. On
    // anything but Ok, bytes is cleared from "stale" to empty. An empty body and a redirect both
    // count as Empty, and the redirect is not followed.
    EXPECT_EQ(records::DownloadBytes(records::DownloadAddress(server_.base(), "m x.qxm"), 5000, 16, &bytes), c.fetch)
        << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
  // The last request is a plain GET: the name stays encoded, and there is neither a Referer nor a
  // Content-Length.
  const std::string get = server_.last();
  EXPECT_EQ(Line(get), "GET /m%20x.qxm HTTP/1.1");
  EXPECT_EQ(get.find("Referer:"), std::string::npos);
  EXPECT_EQ(get.find("Content-Length:"), std::string::npos);

  std::string bytes;
  // A connection that is refused counts as Failed rather than Empty.
  EXPECT_EQ(records::DownloadBytes("http://127.0.0.1:" + std::to_string(testhttp::RefusingPort()) + "/m.qxm", 2000,
                                   16, &bytes),
            records::Fetch::Failed);
}

// The fuzz target's seeds, replayed with the same checks on every test run.
TEST(RecordsFuzzCorpus, DecodersAgreeWithTheReferenceOnEverySeed) {
  // SUITE_SOURCE_DIR is the source root given to the build; Check returns an empty string when the
  // decoders agree with the reference. The seed count below keeps an empty corpus from passing
  // silently.
  const fs::path corpus = fs::path(SUITE_SOURCE_DIR) / "fuzz/records/corpus";
  size_t seeds = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    const std::string bytes = testsupport::ReadBytes(e.path());
    EXPECT_EQ(records_fuzz::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << e.path().filename();
    ++seeds;
  }
  EXPECT_GE(seeds, 5u);
}

}  // namespace
