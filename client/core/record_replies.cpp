// The record-query replies decoded into rows, and the rows written out as exports.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "gbk.h"
#include "pcre_regex.h"
#include "records.h"

namespace records {

using gbk::Text;

namespace {

// TooLargeReply sends this text and DecodeCode compares against it, so a reply that was too large
// keeps its own message instead of the generic failure text.
const char kTooLarge[] = "服务器返回的记录过大（超过4MB），无法显示！";
const char kRecordEnd[] = "[$$]";
const char kFieldSep[] = "[**]";
// The number to the first "*", the time to the first "^" after it, the content the rest.
// The time steps over double-byte characters whole, so a trail byte is never its "^".
const char kReceivedPattern[] =
    "^([\\d][\\s\\S]*?)\\*((?:(?>[\\x81-\\xFE][\\s\\S]|[\\s\\S]))*?)\\^([\\s\\S]*?)$";

// Leading and trailing spaces and control characters removed.
std::string_view Trim(std::string_view s) {
  // GBK trail bytes are never as low as 0x20, so trimming cannot split a double-byte character at
  // either end.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

Decoded Failure() { return {Outcome::Failed, Text("连接服务器超时，请检查网络！")}; }

// Calls piece(begin, end) for each piece of text from `from` on that a delimiter ends (found
// stepping over GBK characters whole); returns where the rest after the last one begins.
template <typename Piece>
size_t ForEachPiece(std::string_view text, size_t from, std::string_view delimiter, Piece&& piece) {
  // Example: "a[$$]b[$$]c" from 0 calls piece for "a" and "b" and returns the index of "c"; with
  // no delimiter, piece never runs and `from` comes back.
  size_t pos = from;
  for (size_t at; (at = gbk::Find(text, delimiter, pos)) != std::string_view::npos; pos = at + delimiter.size())
    piece(pos, at);
  return pos;
}

}  // namespace

std::string TooLargeReply() { return "error|" + Text(kTooLarge); }

Decoded DecodeCode(const std::string& code, const std::string& detail) {
  // Only "4" lets the parsers go on to rows; each of them returns at once on any other outcome.
  if (code == "4") return {Outcome::Rows, std::string()};
  if (code == "1") return {Outcome::Refused, Text("用户名或者密码错误")};
  if (code == "2") return {Outcome::Refused, Text("帐户被停用")};
  if (code == "3") return {Outcome::Refused, Text("余额不足，当前余额为：") + detail};
  if (code == "error") return detail == Text(kTooLarge) ? Decoded{Outcome::Failed, detail} : Failure();
  return {Outcome::Unknown, std::string()};
}

CodeAndRest CutReply(const std::string& reply) {
  CodeAndRest out;
  // Without a "|", npos makes the whole reply the code, and rest stays empty.
  const size_t bar = gbk::Find(reply, "|");
  out.code = reply.substr(0, bar);
  if (bar != std::string::npos) out.rest = reply.substr(bar + 1);
  return out;
}

std::vector<std::string> CellRows::Row(size_t row) const {
  std::vector<std::string> out;
  for (int c = 0; c < columns_; ++c) out.emplace_back(Cell(row, c));
  return out;
}

void CellRows::Add(std::string_view cell) {
  bytes_.append(cell);
  // Ends are 32-bit offsets, so a buffer past UINT32_MAX bytes is refused with std::length_error.
  if (bytes_.size() > UINT32_MAX) throw std::length_error("record cells over 4 GiB");
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

void CellRows::Reserve(size_t rows, size_t bytes) {
  ends_.reserve(rows * static_cast<size_t>(columns_));
  bytes_.reserve(bytes);
}

void CellRows::Clear() {
  bytes_.clear();
  ends_.clear();
}

ReceivedResult ParseReceivedReply(const std::string& reply, const std::string& user) {
  ReceivedResult r;
  const CodeAndRest cut = CutReply(reply);
  r.decoded = DecodeCode(cut.code, cut.rest);
  if (r.decoded.outcome != Outcome::Rows) return r;
  static const rx::Regex record(kReceivedPattern, rx::kGbkText);
  const std::string_view rest = cut.rest;
  rx::Match m;
  int count = 0;
  // Text after the last [$$] is not a record and is skipped.
  ForEachPiece(rest, 0, kRecordEnd, [&](size_t b, size_t e) {
    const std::string_view v = rest.substr(b, e - b);
    // A record that does not match still adds an empty row, so count equals rows.Rows().
    ++count;
    if (record.Search(v, 0, &m)) {
      auto group = [&](size_t g) {
        // Capture group g is read from index g-1; a group that took no part has npos as its start
        // and gives an empty cell.
        const auto& at = m.groups[g - 1];
        return at.first == std::string::npos ? std::string_view() : Trim(v.substr(at.first, at.second - at.first));
      };
      // Group 2 (time) before group 1 (sender) follows the column order of ReceivedColumn.
      r.rows.Add(group(2));
      r.rows.Add(group(1));
      r.rows.Add(user);
      r.rows.Add(group(3));
    } else {
      for (int c = 0; c < kReceivedColumns; ++c) r.rows.Add(std::string_view());
    }
  });
  r.count = count;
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
  const std::string_view rest = cut.rest;
  std::vector<std::string_view> f;
  bool failed = false;
  ForEachPiece(rest, 0, kRecordEnd, [&](size_t b, size_t e) {
    // After the first short record every later one is skipped; rows added before it stay.
    if (failed) return;
    const std::string_view record = rest.substr(b, e - b);
    f.clear();
    const size_t last = ForEachPiece(record, 0, kFieldSep, [&](size_t fb, size_t fe) { f.push_back(record.substr(fb, fe - fb)); });
    // The piece after the last [**] is the final field: "a[**]b" gives "a" and "b".
    f.push_back(record.substr(last));
    if (f.size() < 7) {
      failed = true;
      return;
    }
    // Wire fields to columns: 0 is the ID, 6 the time, 1 the count, 3 the status, 4 the kind, 5
    // the MMS file, 2 the text; fields past the seventh are dropped.
    for (size_t i : {0, 6, 1, 3, 4, 5, 2}) r.rows.Add(f[i]);
  });
  if (failed) r.decoded = Failure();
  return r;
}

NumbersResult ParseNumbersReply(const std::string& reply) {
  NumbersResult r;
  const std::string_view v = reply;
  // The reply is cut here rather than by CutReply because detail must stop at the second "|": for
  // "3|x|y|" it is "x".
  const size_t bar = gbk::Find(v, "|");
  const std::string code(v.substr(0, bar));
  std::string detail;
  if (bar != std::string::npos) {
    const size_t next = gbk::Find(v, "|", bar + 1);
    detail = std::string(v.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
  }
  r.decoded = DecodeCode(code, detail);
  if (r.decoded.outcome != Outcome::Rows || bar == std::string::npos) return r;
  // Every piece after the code that a "|" ends; the rest after the last one is not listed.
  r.numbers.Reserve(static_cast<size_t>(std::count(reply.begin(), reply.end(), '|')), reply.size());
  // For "4|a|b|c" the rows are "a" and "b".
  ForEachPiece(v, bar + 1, "|", [&](size_t b, size_t e) { r.numbers.Add(v.substr(b, e - b)); });
  return r;
}

std::string ReceivedExport(const CellRows& rows) {
  std::string out = Text("收到短信记录") + "\r\n";
  for (size_t i = 0; i < rows.Rows(); ++i) {
    for (int c = 0; c < rows.Columns(); ++c) {
      out += rows.Cell(i, c);
      out += "  ";
    }
    out += "\r\n";
  }
  return out;
}

std::string NumbersExport(const std::string& id, const CellRows& numbers) {
  std::string out = Text("ID号：") + id + "\r\n";
  for (size_t i = 0; i < numbers.Rows(); ++i) {
    // Only column 0 of each row is written.
    out += numbers.Cell(i, 0);
    out += "\r\n";
  }
  return out;
}

}  // namespace records
