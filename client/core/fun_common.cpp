#include "fun_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <deque>
#include <string_view>
#include <system_error>

#include "gbk.h"
#include "pcre_regex.h"
#include "process.h"
#include "safe_file.h"

namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Leading and trailing bytes up to and including the space removed.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// The entry a piece stands for: line breaks removed, then trimmed. Usually a view into
// the piece; only a piece with line breaks inside gets its entry stored in *owned.
std::string_view EntryOf(std::string_view piece, std::deque<std::string>* owned) {
  std::string_view t = TrimView(piece);
  if (t.find_first_of("\r\n") == std::string_view::npos) return t;
  std::string s;
  s.reserve(t.size());
  for (char c : t)
    if (!IsLineBreak(c)) s += c;
  owned->push_back(std::string(TrimView(s)));
  return owned->back();
}

// A set of views into texts that outlive it: open addressing with linear probing, which
// keeps lookups in one flat array (the node-based set spends most of its time on misses).
class ViewSet {
 public:
  explicit ViewSet(size_t expected) {
    size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    slots_.resize(cap);
  }
  // False when the view was already there.
  bool Insert(std::string_view v) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    return Place(v, Hash(v));
  }
  bool Contains(std::string_view v) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t h = Hash(v);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return false;
      if (s.hash == h && s.view == v) return true;
    }
  }

 private:
  struct Slot {
    std::string_view view;
    uint64_t hash = 0;
    bool used = false;
  };
  static uint64_t Hash(std::string_view v) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a, then mixed
    for (unsigned char c : v) h = (h ^ c) * 1099511628211ull;
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }
  bool Place(std::string_view v, uint64_t h) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = {v, h, true};
        ++used_;
        return true;
      }
      if (s.hash == h && s.view == v) return false;
    }
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old)
      if (s.used) Place(s.view, s.hash);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

bool WholeMatch(const rx::Regex& re, const std::string& text) { return re.Matches(text); }

// Counted characters of one GBK character (line breaks count nothing).
int UnitsOf(const std::string& text, size_t i, size_t len) {
  if (len == 1) return IsLineBreak(text[i]) ? 0 : 1;
  return static_cast<int>(gbk::ToUnicode(StripLineBreaks(text.substr(i, len))).size());
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

}  // namespace

std::vector<std::string> SplitByDelimiter(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t pos = 0;
  for (size_t at; (at = gbk::Find(text, delimiter, pos)) != std::string::npos; pos = at + delimiter.size())
    out.emplace_back(text, pos, at - pos);
  out.emplace_back(text, pos, std::string::npos);
  return out;
}

std::vector<std::string> SplitUniqueNonEmpty(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::deque<std::string> owned;
  ViewSet seen(text.size() / 16);
  size_t pos = 0;
  for (size_t at; (at = gbk::Find(text, delimiter, pos)) != std::string::npos; pos = at + delimiter.size()) {
    std::string_view piece(text.data() + pos, at - pos);
    std::string_view entry = EntryOf(piece, &owned);
    if (entry.empty() || !seen.Insert(entry)) continue;
    out.emplace_back(piece);
  }
  std::string_view last(text.data() + pos, text.size() - pos);
  std::string_view entry = EntryOf(last, &owned);
  out.emplace_back(!entry.empty() && seen.Contains(entry) ? std::string_view() : last);
  return out;
}

std::vector<std::string> SplitByRegex(const std::string& text, const std::string& pattern) {
  return rx::Regex(pattern, rx::kGbkText).Split(text);
}

std::string StripLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!IsLineBreak(c)) out += c;
  return out;
}

std::string StripBrackets(const std::string& text) {
  static const rx::Regex brackets("\\[|\\]", rx::kGbkText);
  return brackets.ReplaceAll(text, std::string());
}

int TextCharCount(const std::string& text) {
  return static_cast<int>(gbk::ToUnicode(StripLineBreaks(text)).size());
}

std::string FormatLengthHint(const std::string& text) {
  QString hint = QStringLiteral("当前长度为%1字").arg(gbk::ToUnicode(text).size());
  return gbk::FromUnicodeOrEmpty(hint);
}

bool FitsOneSms(const std::string& text) {
  return TextCharCount(std::string(TrimView(text))) <= 70;
}

std::vector<std::string> SplitByCharCount(const std::string& text, int count) {
  std::vector<std::string> out;
  if (text.empty() || count <= 0) return out;
  size_t pieceStart = 0;
  int units = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = gbk::CharLen(text, i);
    units += UnitsOf(text, i, len);
    i += len;
    if (units >= count) {
      out.emplace_back(text, pieceStart, i - pieceStart);
      pieceStart = i;
      units = 0;
    }
  }
  out.emplace_back(text, pieceStart, std::string::npos);
  return out;
}

bool IsDigitString(const std::string& text) {
  static const rx::Regex re("^[\\d]{1,12}$");
  return WholeMatch(re, text);
}

bool IsMobileNumber(const std::string& text) {
  static const rx::Regex re("^1(3[0-9]|4[0,7]|5[0,1,2,3,5,6,7,8,9]|8[0,2,3,5,6,7,8,9])\\d{8}$");
  return WholeMatch(re, text);
}

bool IsChinaMobileSegment(const std::string& text) {
  static const rx::Regex re("^1(3[4-9]|4[7]|5[0,1,2,4,7,8,9]|8[2,7,8])\\d{4}$");
  return WholeMatch(re, text);
}

bool IsChinaUnicomSegment(const std::string& text) {
  static const rx::Regex re("^1(3[0,1,2]|5[5,6]|8[5,6])\\d{4}$");
  return WholeMatch(re, text);
}

bool IsChinaTelecomSegment(const std::string& text) {
  static const rx::Regex re("^1(3[3]|5[3]|8[0,9])\\d{4}$");
  return WholeMatch(re, text);
}

std::vector<std::string> ExtractMobileNumbers(const std::string& text) {
  static const rx::Regex re("1(3[0-9]|4[3,7]|5[0,1,2,3,5,6,7,8,9]|8[0,2,3,5,6,7,8,9])\\d{8}");
  std::vector<std::string> out;
  ViewSet seen(text.size() / 32);
  rx::Match m;
  // One pass, left to right; a number never spans a line break, so none is stripped.
  for (size_t pos = 0; re.Search(text, pos, &m); pos = m.end) {
    std::string_view number(text.data() + m.start, m.end - m.start);
    if (seen.Insert(number)) out.emplace_back(number);
  }
  return out;
}

void AppendLineToFile(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) ThrowIo("cannot open", path);
  if (!safefile::WriteAll(fd, line + "\r\n")) {
    int e = errno;
    close(fd);
    errno = e;
    ThrowIo("cannot write", path);
  }
  if (close(fd) != 0) ThrowIo("cannot write", path);
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not block
  if (fd < 0) ThrowIo("cannot open", path);
  int rc = fstat(fd, &st);
  int e = errno;
  close(fd);
  if (rc != 0) {
    errno = e;
    ThrowIo("cannot read", path);
  }
  return static_cast<std::int64_t>(st.st_size);
}

std::string ExtractBaseNameWithDot(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return std::string();
  std::string last = path.substr(sep + 1);
  if (last.empty()) return std::string();
  size_t dot = last.find('.');
  return dot == std::string::npos ? last + "." : last.substr(0, dot + 1);
}

void KillProcessByName(const std::string& exeName) {
  std::string name = exeName;
  static const char kExe[] = ".exe";
  const size_t k = sizeof kExe - 1;
  if (name.size() > k && QString::fromLatin1(name.c_str() + name.size() - k).compare(
                             QLatin1String(kExe), Qt::CaseInsensitive) == 0)
    name.resize(name.size() - k);
  proc::EndOthersThenSelf(name);
}
