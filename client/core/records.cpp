#include "records.h"

#include "fun_common.h"
#include "gbk.h"
#include "http_client.h"
#include "pcre_regex.h"
#include "requests.h"
#include "session.h"

namespace records {

namespace {

const char kRecordEnd[] = "\\[\\$\\$\\]";
const char kFieldSep[] = "\\[\\*\\*\\]";
// The number to the first "*", the time to the first "^" after it, the content the rest.
// The time steps over double-byte characters whole, so a trail byte is never its "^".
const char kReceivedPattern[] =
    "^([\\d][\\s\\S]*?)\\*((?:(?>[\\x81-\\xFE][\\s\\S]|[\\s\\S]))*?)\\^([\\s\\S]*?)$";
constexpr long kQueryTimeoutMs = 15000;

// Leading and trailing spaces and control characters removed.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

Decoded Failure() { return {Outcome::Failed, Text("连接服务器超时，请检查网络！")}; }

std::string PostQuery(const char* path, const requests::Fields& fields) {
  return requests::PostForm(requests::ServiceHost(), path, fields, kQueryTimeoutMs, true);
}

}  // namespace

std::string Text(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

Decoded DecodeCode(const std::string& code, const std::string& detail) {
  if (code == "4") return {Outcome::Rows, std::string()};
  if (code == "1") return {Outcome::Refused, Text("用户名或者密码错误")};
  if (code == "2") return {Outcome::Refused, Text("帐户被停用")};
  if (code == "3") return {Outcome::Refused, Text("余额不足，当前余额为：") + detail};
  if (code == "error") return Failure();
  return {Outcome::Unknown, std::string()};
}

CodeAndRest CutReply(const std::string& reply) {
  static const rx::Regex bar("\\|", rx::kGbkText);
  const std::vector<std::string> pieces = bar.Split(reply, 2);
  CodeAndRest out;
  if (!pieces.empty()) out.code = pieces[0];
  if (pieces.size() > 1) out.rest = pieces[1];
  return out;
}

ReceivedResult ParseReceivedReply(const std::string& reply, const std::string& user) {
  ReceivedResult r;
  const CodeAndRest cut = CutReply(reply);
  r.decoded = DecodeCode(cut.code, cut.rest);
  if (r.decoded.outcome != Outcome::Rows) return r;
  static const rx::Regex record(kReceivedPattern, rx::kGbkText);
  const std::vector<std::string> pieces = SplitByRegex(cut.rest, kRecordEnd);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    ReceivedRow row;
    rx::Match m;
    if (record.Search(pieces[i], 0, &m)) {
      row.matched = true;
      row.number = Trim(m.Group(pieces[i], 1));
      row.time = Trim(m.Group(pieces[i], 2));
      row.content = Trim(m.Group(pieces[i], 3));
      row.contact = user;
    }
    r.rows.push_back(std::move(row));
  }
  r.count = pieces.empty() ? 0 : static_cast<int>(pieces.size()) - 1;
  return r;
}

std::string ReceivedCountText(int count) {
  return Text("共有") + std::to_string(count) + Text("条回复记录");
}

SendLogResult ParseSendLogReply(const std::string& reply) {
  SendLogResult r;
  const CodeAndRest cut = CutReply(reply);
  r.decoded = DecodeCode(cut.code, cut.rest);
  if (r.decoded.outcome != Outcome::Rows) return r;
  const std::vector<std::string> pieces = SplitByRegex(cut.rest, kRecordEnd);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::vector<std::string> f = SplitByRegex(pieces[i], kFieldSep);
    if (f.size() < 7) {
      r.decoded = Failure();
      return r;
    }
    r.rows.push_back({f[0], f[6], f[1], f[3], f[4], f[5], f[2]});
  }
  return r;
}

NumbersResult ParseNumbersReply(const std::string& reply) {
  NumbersResult r;
  const std::vector<std::string> pieces = SplitByDelimiter(reply, "|");
  const std::string code = pieces.empty() ? std::string() : pieces[0];
  r.decoded = DecodeCode(code, pieces.size() > 1 ? pieces[1] : std::string());
  if (r.decoded.outcome != Outcome::Rows) return r;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) r.numbers.push_back(pieces[i]);
  return r;
}

std::string QueryDate(int year, int month, int day) {
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

std::string RequestReceived(const std::string& user, const std::string& password,
                            const std::string& start, const std::string& end) {
  return PostQuery("softweb/receive.asp",
               {{"username", user}, {"password", password}, {"startime", start}, {"endtime", end}});
}

std::string RequestSendLog(const std::string& user, const std::string& password) {
  return PostQuery("softweb/Consumerlog.asp", {{"username", user}, {"password", password}});
}

std::string RequestNumbers(const std::string& user, const std::string& password,
                           const std::string& id) {
  return PostQuery("softweb/numberlist.asp", {{"username", user}, {"password", password}, {"id", id}});
}

std::string ReceivedExport(const std::vector<ExportRow>& rows) {
  std::string out = Text("收到短信记录") + "\r\n";
  for (const ExportRow& row : rows) {
    out += row.caption + "  ";
    for (const std::string& s : row.subItems) out += s + "  ";
    out += "\r\n";
  }
  return out;
}

std::string NumbersExport(const std::string& id, const std::vector<std::string>& numbers) {
  std::string out = Text("ID号：") + id + "\r\n";
  for (const std::string& n : numbers) out += n + "\r\n";
  return out;
}

std::string ExportPath(const std::string& chosen) {
  if (chosen.size() >= 4) {
    std::string tail = chosen.substr(chosen.size() - 4);
    for (char& c : tail)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (tail == ".txt") return chosen;
  }
  return chosen + ".txt";
}

std::int64_t QueryLock::Remaining(std::int64_t nowMs) const {
  if (!pressed_) return 0;
  const std::int64_t passed = nowMs - since_;
  if (passed < 0) return kLockMs;  // a clock that went back keeps the lock whole
  return passed >= kLockMs ? 0 : kLockMs - passed;
}

bool DownloadName(const std::string& fromService, std::string* name) {
  size_t cut = 0;
  for (size_t i = 0; i < fromService.size(); i += gbk::CharLen(fromService, i))
    if (fromService[i] == '/' || fromService[i] == '\\') cut = i + 1;
  const std::string last = fromService.substr(cut);
  if (last.empty() || last == "." || last == "..") return false;
  for (char ch : last) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  // The name becomes part of a file name on disk: it must be GBK text.
  std::string back;
  if (!gbk::FromUtf8(gbk::ToUtf8(last), &back) || back != last) return false;
  *name = last;
  return true;
}

std::string DownloadAddress(const std::string& base, const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = base;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string DownloadSavePath(const std::string& chosen, const std::string& name) {
  return chosen + gbk::ToUtf8(name);
}

Fetch DownloadBytes(const std::string& url, long timeoutMs, std::int64_t cap, std::string* bytes) {
  bytes->clear();
  const std::unique_ptr<requests::HttpClient> client = requests::CreateHttpClient();
  client->timeout_ms = timeoutMs;
  client->max_reply = static_cast<size_t>(cap);
  http::Result result = client->Get(url);
  if (!result.ok()) return Fetch::Failed;
  if (result.outcome == http::Outcome::kRedirected || result.body.empty()) return Fetch::Empty;
  *bytes = std::move(result.body);
  return Fetch::Ok;
}

}  // namespace records
