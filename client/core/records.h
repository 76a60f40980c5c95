#pragma once
// Account records without widgets: the three record queries (received replies, the
// consumption log, the numbers of one send), their replies decoded into rows, the text
// exports, the query lock of the log, and the download of a sent MMS file. Texts are
// GBK bytes (messages too); paths are the system's (UTF-8).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace records {

// What the code of a record-query reply means.
enum class Outcome {
  Rows,     // "4": the rows below
  Refused,  // "1", "2", "3": message
  Failed,   // the request failed or the reply could not be decoded: message
  Unknown,  // any other code, an empty reply included: nothing to show
};

struct Decoded {
  Outcome outcome = Outcome::Unknown;
  std::string message;  // GBK, for Refused and Failed
};
// The meaning of CODE, the same for the three queries; DETAIL follows the balance text of "3".
Decoded DecodeCode(const std::string& code, const std::string& detail);

// The reply cut at its first "|" into the code and the rest.
struct CodeAndRest {
  std::string code, rest;
};
CodeAndRest CutReply(const std::string& reply);

// One received reply: the sender, "*", the time, "^", the content, each record ended by
// [$$]. A record that does not match leaves an empty row.
struct ReceivedRow {
  bool matched = false;
  std::string time, number, contact, content;  // trimmed; contact is the account's user
};
struct ReceivedResult {
  Decoded decoded;
  std::vector<ReceivedRow> rows;
  int count = 0;  // records counted for "共有N条回复记录"
};
ReceivedResult ParseReceivedReply(const std::string& reply, const std::string& user);
// "共有" + count + "条回复记录".
std::string ReceivedCountText(int count);

// One record of the consumption log, in the list's column order after the ID.
struct SendRow {
  std::string id, time, count, status, kind, mmsFile, text;
};
struct SendLogResult {
  Decoded decoded;  // Failed for a record of fewer than seven fields; earlier rows stay
  std::vector<SendRow> rows;
};
SendLogResult ParseSendLogReply(const std::string& reply);

struct NumbersResult {
  Decoded decoded;
  std::vector<std::string> numbers;  // the pieces between the code and the last "|"
};
NumbersResult ParseNumbersReply(const std::string& reply);

// The date as the service reads it, "yyyy-M-d", whatever the locale.
std::string QueryDate(int year, int month, int day);

// The three requests; each returns the service's reply or the error reply.
std::string RequestReceived(const std::string& user, const std::string& password,
                            const std::string& start, const std::string& end);
std::string RequestSendLog(const std::string& user, const std::string& password);
std::string RequestNumbers(const std::string& user, const std::string& password,
                           const std::string& id);

// Export files: lines ended by CR LF.
// The received list: "收到短信记录", then per row the time and its three sub-items, each
// followed by two blanks.
struct ExportRow {
  std::string caption;
  std::vector<std::string> subItems;
};
std::string ReceivedExport(const std::vector<ExportRow>& rows);
// "ID号：" + id, then one number a line.
std::string NumbersExport(const std::string& id, const std::vector<std::string>& numbers);
// The chosen name with ".txt" appended unless it already ends so (any letter case).
std::string ExportPath(const std::string& chosen);

// The log may be queried once a minute: a press locks it for kLockMs on the clock given.
class QueryLock {
 public:
  static constexpr std::int64_t kLockMs = 60000;
  void Press(std::int64_t nowMs) {
    pressed_ = true;
    since_ = nowMs;
  }
  // Milliseconds until the lock opens (0 when open).
  std::int64_t Remaining(std::int64_t nowMs) const;

 private:
  bool pressed_ = false;
  std::int64_t since_ = 0;
};

// The MMS file name of a record as a name to fetch and save: only its last component
// (after "/" or "\"); false for an empty name, ".", "..", a control character or bytes
// that are not GBK.
bool DownloadName(const std::string& fromService, std::string* name);
// Base address + the name with every byte but letters, digits and "-._~" percent-encoded.
std::string DownloadAddress(const std::string& base, const std::string& name);
// The chosen file name directly followed by the name (UTF-8), as the service named it.
std::string DownloadSavePath(const std::string& chosen, const std::string& name);

// A downloaded file is at most this big.
constexpr std::int64_t kMaxDownloadBytes = 1 << 20;
enum class Fetch { Ok, Failed, Empty };
// GET into memory, no Referer; a redirect or an empty body is Empty, a body over cap a
// failed request (the HTTP layer never holds more than cap).
Fetch DownloadBytes(const std::string& url, long timeoutMs, std::int64_t cap, std::string* bytes);

// Message texts (GBK).
std::string Text(const char* utf8);

}  // namespace records
