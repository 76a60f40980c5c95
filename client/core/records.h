#pragma once
// Account records without widgets: the three record queries (received replies, the
// consumption log, the numbers of one send), their replies decoded into rows, the text
// exports, the query lock of the log, and the download of a sent MMS file. Texts are
// GBK bytes (messages too); paths are the system's (UTF-8).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// The reply of a record query whose answer was larger than the cap: the error reply with
// a message that says so.
std::string TooLargeReply();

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
// The meaning of CODE, the same for the three queries; DETAIL follows the balance text of "3"
// (and, for "error", tells a reply too large apart).
Decoded DecodeCode(const std::string& code, const std::string& detail);

// The reply cut at its first "|" into the code and the rest.
struct CodeAndRest {
  std::string code, rest;
};
CodeAndRest CutReply(const std::string& reply);

// Rows of text cells kept in one buffer: the cells of a row follow each other, each ending
// where the next begins. A reply is at most a few MiB, so an end fits 32 bits.
class CellRows {
 public:
  explicit CellRows(int columns = 1) : columns_(columns) {}
  int Columns() const { return columns_; }
  size_t Rows() const { return ends_.size() / static_cast<size_t>(columns_); }
  bool Empty() const { return ends_.empty(); }
  std::string_view Cell(size_t row, int column) const {
    const size_t i = row * static_cast<size_t>(columns_) + static_cast<size_t>(column);
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  std::vector<std::string> Row(size_t row) const;
  // The next cell; a row is whole once it has Columns() of them.
  void Add(std::string_view cell);
  void Reserve(size_t rows, size_t bytes);
  void Clear();

 private:
  int columns_;
  std::string bytes_;
  std::vector<uint32_t> ends_;
};

// Received replies: each record the sender, "*", the time, "^", the content, ended by
// [$$]. Rows in the list's column order: the time, the sender, the account's user name,
// the content (trimmed); a record that does not match leaves an empty row.
enum ReceivedColumn { kReceivedTime, kReceivedNumber, kReceivedContact, kReceivedContent, kReceivedColumns };
struct ReceivedResult {
  Decoded decoded;
  CellRows rows{kReceivedColumns};
  int count = 0;  // records counted for "共有N条回复记录"
};
ReceivedResult ParseReceivedReply(const std::string& reply, const std::string& user);
// "共有" + count + "条回复记录".
std::string ReceivedCountText(int count);

// The consumption log: rows in the list's column order, the ID first.
enum SendColumn { kSendId, kSendTime, kSendCount, kSendStatus, kSendKind, kSendMmsFile, kSendText, kSendColumns };
struct SendLogResult {
  Decoded decoded;  // Failed for a record of fewer than seven fields; earlier rows stay
  CellRows rows{kSendColumns};
};
SendLogResult ParseSendLogReply(const std::string& reply);

struct NumbersResult {
  Decoded decoded;
  CellRows numbers{1};  // the pieces between the code and the last "|"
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
// The received list: "收到短信记录", then per row its four cells, each followed by two blanks.
std::string ReceivedExport(const CellRows& rows);
// "ID号：" + id, then one number a line.
std::string NumbersExport(const std::string& id, const CellRows& numbers);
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

}  // namespace records
