/*
 * Decodes the three record replies a second, plain way so the fast decoders' results can be
 * compared against it. Each reader cuts off the status code, lets records::DecodeCode judge it,
 * and splits out rows into a Table only when the outcome is Rows. Difference then lays a Table
 * beside a decoder's outcome, rows and count and names the first mismatch. Nothing is shared
 * between calls.
 */
#pragma once
// The record replies decoded as plainly as their rules read: every piece split out as a
// string, a regular expression for each received record. The reference the decoders of
// records.h are held to, by the fuzz target and by bench/records_bench.
#include <string>
#include <vector>

#include "fun_common.h"
#include "pcre_regex.h"
#include "records.h"

namespace recordsref {

struct Table {
  records::Decoded decoded;
  std::vector<std::vector<std::string>> rows;
  // Set only by Received; the other readers leave it 0, which matches Difference's default count.
  int count = 0;  // received replies: the records counted
};

// Strips every byte at or below 0x20 from both ends, control bytes included; an all-blank string
// becomes empty.
inline std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// The reply cut at its first "|".
inline void Cut(const std::string& reply, std::string* code, std::string* rest) {
  // A limit of 2 keeps any later '|' inside the rest.
  const std::vector<std::string> pieces = rx::Regex("\\|", rx::kGbkText).Split(reply, 2);
  *code = pieces.empty() ? std::string() : pieces[0];
  *rest = pieces.size() > 1 ? pieces[1] : std::string();
}

inline Table Received(const std::string& reply, const std::string& user) {
  Table t;
  std::string code, rest;
  Cut(reply, &code, &rest);
  t.decoded = records::DecodeCode(code, rest);
  if (t.decoded.outcome != records::Outcome::Rows) return t;
  // Group 1 must start with a digit and runs to the first '*'. Group 2 runs to the first '^',
  // taking a lead byte 0x81 to 0xFE together with its trail byte, so a trail byte equal to '^'
  // cannot end it. Group 3 is the remainder.
  static const rx::Regex record("^([\\d][\\s\\S]*?)\\*((?:(?>[\\x81-\\xFE][\\s\\S]|[\\s\\S]))*?)\\^([\\s\\S]*?)$",
                                rx::kGbkText);
  const std::vector<std::string> pieces = SplitByRegex(rest, "\\[\\$\\$\\]");
  // The piece after the last separator never becomes a row.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    rx::Match m;
    // Cells go in the order group 2, group 1, user, group 3; a piece the pattern misses still
    // yields a row of four empty cells.
    if (record.Search(pieces[i], 0, &m))
      t.rows.push_back({Trim(m.Group(pieces[i], 2)), Trim(m.Group(pieces[i], 1)), user, Trim(m.Group(pieces[i], 3))});
    else
      t.rows.push_back({"", "", "", ""});
  }
  // For example, three pieces give a count of 2, the same as the rows pushed.
  t.count = pieces.empty() ? 0 : static_cast<int>(pieces.size()) - 1;
  return t;
}

inline Table SendLog(const std::string& reply) {
  Table t;
  std::string code, rest;
  Cut(reply, &code, &rest);
  t.decoded = records::DecodeCode(code, rest);
  if (t.decoded.outcome != records::Outcome::Rows) return t;
  const std::vector<std::string> pieces = SplitByRegex(rest, "\\[\\$\\$\\]");
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::vector<std::string> f = SplitByRegex(pieces[i], "\\[\\*\\*\\]");
    // A record with fewer than seven fields turns the whole reply into the error outcome, keeping
    // the rows already pushed.
    if (f.size() < 7) {
      t.decoded = records::DecodeCode("error", "");
      return t;
    }
    // Fields are stored in the order 0, 6, 1, 3, 4, 5, 2; any past the seventh are dropped.
    t.rows.push_back({f[0], f[6], f[1], f[3], f[4], f[5], f[2]});
  }
  return t;
}

inline Table Numbers(const std::string& reply) {
  Table t;
  // The whole reply is split on every '|': with "c|a|b|x", c is the code, a is DecodeCode's rest,
  // a and b become rows, and x is dropped.
  const std::vector<std::string> pieces = SplitByDelimiter(reply, "|");
  t.decoded = records::DecodeCode(pieces.empty() ? std::string() : pieces[0], pieces.size() > 1 ? pieces[1] : "");
  if (t.decoded.outcome != records::Outcome::Rows) return t;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) t.rows.push_back({pieces[i]});
  return t;
}

// Where the two differ, said in words; empty when they agree.
inline std::string Difference(const Table& want, const records::Decoded& decoded, const records::CellRows& rows,
                              int count = 0) {
  // Only the first mismatch is reported, checked in this order: outcome and message, count, row
  // total, then each row.
  if (decoded.outcome != want.decoded.outcome || decoded.message != want.decoded.message) return "the outcome";
  if (count != want.count) return "the count " + std::to_string(count) + ", not " + std::to_string(want.count);
  if (rows.Rows() != want.rows.size())
    return std::to_string(rows.Rows()) + " rows, not " + std::to_string(want.rows.size());
  for (size_t i = 0; i < want.rows.size(); ++i)
    if (rows.Row(i) != want.rows[i]) return "row " + std::to_string(i);
  return std::string();
}

}  // namespace recordsref
