/*
 * Sends the three record queries and prepares MMS file downloads. Each query posts a form to the
 * current service host through PostQuery, with a 15-second time-out and the record reply cap; an
 * answer over the cap comes back as TooLargeReply so that DecodeCode can show its own message. The
 * download helpers work in sequence: DownloadName checks and keeps the last component of the
 * service's name, DownloadAddress and DownloadSavePath build the URL and the local path from it,
 * and DownloadBytes fetches it.
 */
#include "records.h"

#include "gbk.h"
#include "http_client.h"
#include "requests.h"
#include "session.h"

namespace records {

namespace {

constexpr long kQueryTimeoutMs = 15000;

std::string PostQuery(const char* path, const requests::Fields& fields) {
  bool tooLarge = false;
  std::string reply =
      requests::PostForm(requests::ServiceHost(), path, fields, kQueryTimeoutMs, true, requests::kRecordReplyCap, &tooLarge);
  return tooLarge ? TooLargeReply() : reply;
}

}  // namespace

std::string QueryDate(int year, int month, int day) {
  // There is no zero padding: month 3 and day 9 come out as "3" and "9".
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

std::string ExportPath(const std::string& chosen) {
  // Example: "a.TXT" is returned as is, "a.txt.bak" becomes "a.txt.bak.txt", and a name under four
  // bytes always gets ".txt".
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
  // Example: pressed at 1000 and asked at 31000 gives 30000; at 61000 or later it gives 0.
  return passed >= kLockMs ? 0 : kLockMs - passed;
}

bool DownloadName(const std::string& fromService, std::string* name) {
  size_t cut = 0;
  // Steps by GBK character so a trail byte equal to "\" (0x5C) is not taken for a separator;
  // "a/b\c.jpg" keeps "c.jpg".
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
      // High nibble then low nibble, so a space becomes "%20" and each byte of a double-byte
      // character is encoded separately.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string DownloadSavePath(const std::string& chosen, const std::string& name) {
  // No separator is added, so chosen must already end with one.
  return chosen + gbk::ToUtf8(name);
}

Fetch DownloadBytes(const std::string& url, long timeoutMs, std::int64_t cap, std::string* bytes) {
  // Cleared first so bytes is empty on every outcome but Ok.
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
