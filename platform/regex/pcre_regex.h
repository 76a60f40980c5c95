#pragma once
// Perl-compatible regular expressions over 8-bit text (PCRE2), with the settings the
// client's text routines use: case-sensitive, every newline sequence is a newline,
// a match is never empty, ^ and $ anchor at the whole text ($ also before one final
// newline), \d is the ASCII digits. A bad pattern or a failed match is reported,
// never thrown and never a crash.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rx {

struct Match {
  size_t start = 0;  // byte offsets into the subject; [start, end)
  size_t end = 0;
  // Capture groups 1..n as [start, end); an unset group is {npos, npos}.
  std::vector<std::pair<size_t, size_t>> groups;

  // Group i of the subject that was searched (0 = whole match); empty when unset or absent.
  std::string Group(const std::string& subject, size_t i) const;
};

enum Flags : unsigned {
  kNone = 0,
  // The subject is GBK text: a match may only start on a character boundary, so a
  // trail byte is never taken for the start of a match.
  kGbkText = 1u << 0,
  // A match must start exactly at the search offset (compiled anchored, so the JIT serves it).
  kAnchored = 1u << 1,
};

class Regex {
 public:
  explicit Regex(const std::string& pattern, unsigned flags = kNone);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // False when the pattern did not compile; Error() tells why.
  bool Ok() const { return code_ != nullptr; }
  const std::string& Error() const { return error_; }

  // First match at or after offset. False when there is none, the pattern is bad or
  // matching failed (then *error, if given, is set). Safe to call from several threads;
  // each thread reuses one match block, so a search allocates nothing once *m has room.
  bool Search(std::string_view subject, size_t offset, Match* m, std::string* error = nullptr) const;
  // Whether the pattern matches anywhere in subject.
  bool Matches(const std::string& subject) const;
  // Every match, left to right, each search starting where the previous match ended.
  std::vector<Match> SearchAll(const std::string& subject) const;
  // Each match replaced by replacement, taken literally.
  std::string ReplaceAll(const std::string& subject, const std::string& replacement) const;
  // The pieces between matches, empty ones included, and the text after the last match
  // as the last piece. No match (or a bad pattern): the whole subject as the one piece.
  // maxPieces > 0 stops splitting once that many pieces exist (the last holds the rest).
  std::vector<std::string> Split(const std::string& subject, size_t maxPieces = 0) const;

 private:
  // Search from offset; *boundary is a known character boundary at or before offset
  // (GBK text only) and is advanced as the search moves on.
  bool Find(std::string_view subject, size_t offset, size_t* boundary, Match* m,
            std::string* error) const;

  struct Code;
  Code* code_ = nullptr;
  unsigned flags_ = kNone;
  std::string error_;
};

}  // namespace rx
