/*
 * Compiles a pattern once into PCRE2 code, with JIT where available, and matches it using one
 * match block per thread, sized for the largest capture count that thread has seen. Find holds the
 * only matching loop. Search, Matches, SearchAll, ReplaceAll and Split all go through it, and the
 * last three carry a GBK boundary and a position from one match to the next. For GBK text, Find
 * walks a known character boundary forward and retries past any match that starts inside a
 * character. A Regex whose pattern failed to compile holds no code, only its error text.
 */
#include "pcre_regex.h"

// Must be defined before pcre2.h is included so that the unsuffixed PCRE2 names resolve to the
// 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "gbk_scan.h"

namespace rx {

struct Regex::Code {
  pcre2_code* code = nullptr;
  uint32_t groups = 0;
  ~Code() { pcre2_code_free(code); }
};

namespace {

std::string ErrorText(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  // A negative n means the code is unknown or the message did not fit in buf; the number is given
  // instead.
  if (n < 0) return "regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// The calling thread's match block, grown to the most groups any pattern asked for.
class ThreadMatchData {
 public:
  ~ThreadMatchData() { pcre2_match_data_free(md_); }
  // Reallocates only when more than the current number of pairs is needed, and never below
  // kMinPairs. For example, 3 groups need 4 pairs, so the block gets 10; 12 groups then need 13.
  // The old block is freed first, and a failed create resets pairs_ to 0 so the next call tries
  // again.
  pcre2_match_data* For(uint32_t groups) {
    if (!md_ || pairs_ < groups + 1) {
      pcre2_match_data_free(md_);
      pairs_ = groups + 1 > kMinPairs ? groups + 1 : kMinPairs;
      md_ = pcre2_match_data_create(pairs_, nullptr);
      if (!md_) pairs_ = 0;
    }
    return md_;
  }

 private:
  static constexpr uint32_t kMinPairs = 10;
  pcre2_match_data* md_ = nullptr;
  uint32_t pairs_ = 0;
};

pcre2_match_data* MatchBlock(uint32_t groups) {
  // thread_local keeps concurrent searches, even on one Regex, from sharing an ovector.
  thread_local ThreadMatchData data;
  return data.For(groups);
}

}  // namespace

std::string Match::Group(const std::string& subject, size_t i) const {
  size_t s, e;
  if (i == 0) {
    s = start;
    e = end;
  } else if (i <= groups.size()) {
    s = groups[i - 1].first;
    e = groups[i - 1].second;
  } else {
    return std::string();
  }
  // npos marks an unset group. An end beyond the subject means a different string was passed than
  // the one searched.
  if (s == std::string::npos || s > e || e > subject.size()) return std::string();
  return subject.substr(s, e - s);
}

Regex::Regex(const std::string& pattern, unsigned flags) : flags_(flags) {
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  if (!ctx) {
    error_ = "out of memory";
    return;
  }
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANY);
  int err = 0;
  PCRE2_SIZE errOffset = 0;
  const uint32_t options = (flags & kAnchored) ? PCRE2_ANCHORED : 0;
  pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                &err, &errOffset, ctx);
  pcre2_compile_context_free(ctx);
  if (!c) {
    error_ = ErrorText(err) + " at offset " + std::to_string(errOffset);
    return;
  }
  pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);  // the interpreter is used when JIT is unavailable
  code_ = new Code;
  code_->code = c;
  // The capture count sizes both the match block and Match::groups.
  pcre2_pattern_info(c, PCRE2_INFO_CAPTURECOUNT, &code_->groups);
}

Regex::~Regex() { delete code_; }

Regex::Regex(Regex&& o) noexcept : code_(o.code_), flags_(o.flags_), error_(std::move(o.error_)) {
  // The moved-from object has no code, so its Find fails with "no pattern" when its error text is
  // empty.
  o.code_ = nullptr;
}

Regex& Regex::operator=(Regex&& o) noexcept {
  if (this != &o) {
    delete code_;
    code_ = o.code_;
    flags_ = o.flags_;
    error_ = std::move(o.error_);
    o.code_ = nullptr;
  }
  return *this;
}

bool Regex::Find(std::string_view subject, size_t offset, size_t* boundary, Match* m,
                 std::string* error) const {
  if (!code_) {
    if (error) *error = error_.empty() ? "no pattern" : error_;
    return false;
  }
  if (offset > subject.size()) return false;
  pcre2_match_data* md = MatchBlock(code_->groups);
  if (!md) {
    if (error) *error = "out of memory";
    return false;
  }
  const auto* subj = reinterpret_cast<PCRE2_SPTR>(subject.data());
  for (;;) {
    // PCRE2_NOTEMPTY makes every match end after it starts, which the loops below rely on to move
    // forward.
    int rc = pcre2_match(code_->code, subj, subject.size(), offset, PCRE2_NOTEMPTY, md, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
      if (error) *error = ErrorText(rc);
      return false;
    }
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    size_t s = ov[0], e = ov[1];
    if (flags_ & kGbkText) {
      while (*boundary < s) *boundary += gbk::CharLen(subject, *boundary);
      if (*boundary != s) {
        // The match starts on a trail byte; the next character starts right after it.
        offset = s + 1;
        if (offset > subject.size()) return false;
        continue;
      }
    }
    m->start = s;
    m->end = e;
    m->groups.assign(code_->groups, {std::string::npos, std::string::npos});
    for (uint32_t g = 1; g <= code_->groups && g < static_cast<uint32_t>(rc); ++g) {
      // Groups at or beyond rc, or unset within it, keep {npos, npos}.
      if (ov[2 * g] != PCRE2_UNSET) m->groups[g - 1] = {ov[2 * g], ov[2 * g + 1]};
    }
    return true;
  }
}

bool Regex::Search(std::string_view subject, size_t offset, Match* m, std::string* error) const {
  // Each Search walks GBK boundaries from the start of the subject.
  size_t boundary = 0;
  return Find(subject, offset, &boundary, m, error);
}

bool Regex::Matches(const std::string& subject) const {
  Match m;
  return Search(subject, 0, &m);
}

std::vector<Match> Regex::SearchAll(const std::string& subject) const {
  std::vector<Match> out;
  size_t boundary = 0, pos = 0;
  Match m;
  while (pos <= subject.size() && Find(subject, pos, &boundary, &m, nullptr)) {
    out.push_back(m);
    pos = m.end;  // never empty, so this moves on
  }
  return out;
}

std::string Regex::ReplaceAll(const std::string& subject, const std::string& replacement) const {
  std::string out;
  size_t boundary = 0, pos = 0;
  Match m;
  while (pos <= subject.size() && Find(subject, pos, &boundary, &m, nullptr)) {
    // m.start is at least pos because the search began at pos.
    out.append(subject, pos, m.start - pos);
    out += replacement;
    pos = m.end;
  }
  out.append(subject, pos, std::string::npos);
  return out;
}

std::vector<std::string> Regex::Split(const std::string& subject, size_t maxPieces) const {
  std::vector<std::string> out;
  size_t boundary = 0, pos = 0;
  Match m;
  // With maxPieces 2, the loop splits once, while out is empty, and the tail becomes the second
  // piece. With 1, the whole subject is the one piece.
  while ((maxPieces == 0 || out.size() + 1 < maxPieces) && pos <= subject.size() &&
         Find(subject, pos, &boundary, &m, nullptr)) {
    out.emplace_back(subject, pos, m.start - pos);
    pos = m.end;
  }
  out.emplace_back(subject, pos, std::string::npos);
  return out;
}

}  // namespace rx
