/*
 * Text helpers for GBK bytes: splitting, stripping, counting characters and checking number
 * formats, plus small file and process utilities. Character counts convert GBK to Unicode and
 * count UTF-16 units. Delimiter searches go through gbk::Find, which steps over double-byte
 * characters whole. File failures are thrown as std::system_error built from errno.
 */
#include "fun_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "fun_common_bytes.h"
#include "gbk.h"
#include "pcre_regex.h"
#include "process.h"
#include "safe_file.h"

namespace {

using funcommon::IsLineBreak;
using funcommon::TrimView;

bool WholeMatch(const rx::Regex& re, const std::string& text) { return re.Matches(text); }

// Counted characters of one GBK character (line breaks count nothing).
int UnitsOf(const std::string& text, size_t i, size_t len) {
  // A single byte counts 1 unless it is CR or LF. A multi-byte character counts the UTF-16 units
  // it converts to.
  if (len == 1) return IsLineBreak(text[i]) ? 0 : 1;
  return static_cast<int>(gbk::ToUnicode(StripLineBreaks(text.substr(i, len))).size());
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path) {
  // errno is read when the exception is built, so callers must restore the failing call's errno
  // before calling this.
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

}  // namespace

std::vector<std::string> SplitByDelimiter(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t pos = 0;
  // Each search resumes just past the delimiter. With "," the text "a,,b" gives "a", "", "b", and
  // "a," gives "a", "".
  for (size_t at; (at = gbk::Find(text, delimiter, pos)) != std::string::npos; pos = at + delimiter.size())
    out.emplace_back(text, pos, at - pos);
  out.emplace_back(text, pos, std::string::npos);
  return out;
}

std::vector<std::string> SplitByRegex(const std::string& text, const std::string& pattern) {
  return rx::Regex(pattern, rx::kGbkText).Split(text);
}

std::string StripLineBreaks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), IsLineBreak), text.end());
  return text;
}

std::string StripBrackets(const std::string& text) {
  static const rx::Regex brackets("\\[|\\]", rx::kGbkText);
  return brackets.ReplaceAll(text, std::string());
}

int TextCharCount(const std::string& text) {
  return static_cast<int>(gbk::ToUnicode(StripLineBreaks(text)).size());
}

std::string FormatLengthHint(const std::string& text) {
  // The count covers the whole converted text, line breaks included, unlike TextCharCount.
  QString hint = QStringLiteral("当前长度为%1字").arg(gbk::ToUnicode(text).size());
  return gbk::FromUnicodeOrEmpty(hint);
}

bool FitsOneSms(const std::string& text) {
  // The text is trimmed first, so blanks at either end do not count toward the 70.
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
    // A piece closes as soon as it reaches count units. Line breaks add nothing, so "a\nb" with
    // count 1 gives "a", "\nb", "".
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

void AppendLineToFile(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) ThrowIo("cannot open", path);
  if (!safefile::WriteAll(fd, line + "\r\n")) {
    // close may overwrite errno, so the write's errno is saved and put back for the thrown error.
    int e = errno;
    close(fd);
    errno = e;
    ThrowIo("cannot write", path);
  }
  // A failing close is also reported as a write failure.
  if (close(fd) != 0) ThrowIo("cannot write", path);
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st;
  // A missing path or a directory gives 0 without opening anything.
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not block
  if (fd < 0) ThrowIo("cannot open", path);
  int rc = fstat(fd, &st);
  // errno is taken before close so that the error reported is the one from fstat.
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
  // A path with no separator gives "". For example, "a/b.tar.gz" and "a/b" both give "b.", and
  // "a/" gives "".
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
  // The suffix is compared case-insensitively, so "Tool.EXE" becomes "Tool". A name that is
  // exactly ".exe" is kept as it is.
  if (name.size() > k && QString::fromLatin1(name.c_str() + name.size() - k).compare(
                             QLatin1String(kExe), Qt::CaseInsensitive) == 0)
    name.resize(name.size() - k);
  proc::EndOthersThenSelf(name);
}
