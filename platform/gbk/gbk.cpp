/*
 * Converts between Unicode (QString or UTF-8) and GBK bytes through glibc iconv with the "CP936"
 * charset. ToGbk and FromGbk hand out one Converter per direction and thread, and Convert runs
 * iconv over a whole string. Conversions to GBK are strict and fail as a whole; the conversion
 * from GBK writes U+FFFD for each bad byte and goes on.
 */
#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace gbk {
namespace {

// One converter per direction and thread, opened on first use (opening is the costly part).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() {
    // Clears any shift state left by an earlier conversion that stopped midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return cd_;
  }

 private:
  iconv_t cd_;
};

Converter& ToGbk() {
  thread_local Converter c("CP936", "UTF-8");
  return c;
}

Converter& FromGbk() {
  thread_local Converter c("UTF-8", "CP936");
  return c;
}

// Converts with iconv; strict stops at the first unconvertible sequence and fails,
// otherwise it writes U+FFFD (in the target) and skips one byte.
bool Convert(Converter& conv, const std::string& in, std::string* out, bool strict,
             const std::string& replacement) {
  if (!conv.ok()) return false;
  iconv_t cd = conv.get();
  std::string result;
  // Only the size of one pass: on E2BIG the output so far is appended and the loop runs again from
  // an empty buffer.
  std::vector<char> buf(in.size() * 4 + 16);
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  bool ok = true;
  while (inleft > 0) {
    char* outp = buf.data();
    size_t outleft = buf.size();
    size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    result.append(buf.data(), outp - buf.data());
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (strict) {
        ok = false;
        break;
      }
      // EILSEQ or EINVAL: replace one byte and go on.
      result += replacement;
      // Skips the bad byte and resets the state so iconv starts cleanly at the next one.
      ++inp;
      --inleft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (!ok) return false;
  *out = std::move(result);
  return true;
}

}  // namespace

bool FromUnicode(const QString& text, std::string* out) {
  out->clear();
  std::string r;
  // Strict: the first character with no GBK form fails the whole text, leaving *out empty.
  if (!Convert(ToGbk(), text.toUtf8().toStdString(), &r, true, "")) return false;
  *out = std::move(r);
  return true;
}

std::string FromUnicodeOrEmpty(const QString& text) {
  std::string r;
  FromUnicode(text, &r);
  return r;
}

std::string FromUnicodeLossy(const QString& text) {
  std::string out;
  if (FromUnicode(text, &out)) return out;
  out.clear();
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is tried as one character; each character that fails becomes a single "?".
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    std::string one;
    out += FromUnicode(text.mid(i, n), &one) ? one : std::string("?");
    i += n;
  }
  return out;
}

bool Representable(const QString& text) {
  std::string r;
  return FromUnicode(text, &r);
}

QString NamedCharacter(char32_t codePoint) {
  // The code is in upper case, padded to at least four digits: U+4E2D gives "4E2D", U+1F600 gives
  // "1F600".
  return QStringLiteral("“%1”（U+%2）")
      .arg(QString::fromUcs4(&codePoint, 1),
           QString::number(static_cast<uint>(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

QString ToUnicode(const std::string& gbkText) {
  std::string utf8 = ToUtf8(gbkText);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool FromUtf8(const std::string& utf8, std::string* out) {
  return Convert(ToGbk(), utf8, out, true, "");
}

std::string Text(const char* utf8) {
  std::string out;
  // Convert writes its output only on success, so a failure returns an empty string.
  FromUtf8(utf8, &out);
  return out;
}

std::string ToUtf8(const std::string& gbkText) {
  std::string r;
  // Lossy: bad bytes become U+FFFD in UTF-8; empty only when the converter could not be opened.
  Convert(FromGbk(), gbkText, &r, false, "\xEF\xBF\xBD");
  return r;
}

}  // namespace gbk
