#include "text_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utf8_text.h"

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// The line (from 1) that position `at` of the text stands on; CR LF, LF and CR end lines.
size_t LineOf(std::string_view text, size_t at) {
  size_t line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  return line;
}

// Whether a text (a whole file or a line) whose first byte above 0x7F is at `from` is read
// as UTF-8: it is well-formed UTF-8 and not plainly GBK (ordinary GB2312 text whose UTF-8
// reading GBK could not hold).
bool ReadsAsUtf8(std::string_view v, size_t from) {
  if (gbk::InvalidUtf8At(v, from) != std::string_view::npos) return false;
  return !(gbk::PlainGb2312(v, from) && !gbk::Utf8FitsGbk(v, from));
}

// The end of the line that starts at `at`: its first CR or LF, or the text's end.
size_t LineEnd(std::string_view v, size_t at) {
  const char* from = v.data() + at;
  const char* lf = static_cast<const char*>(std::memchr(from, '\n', v.size() - at));
  const char* end = lf ? lf : v.data() + v.size();
  const char* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
  return static_cast<size_t>((cr ? cr : end) - v.data());
}

// The position of the first byte above 0x7F in the piece, its size when none.
size_t FirstHigh(std::string_view piece) {
  size_t i = 0;
  for (; i + 8 <= piece.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, piece.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  for (; i < piece.size(); ++i)
    if (static_cast<unsigned char>(piece[i]) >= 0x80) return i;
  return piece.size();
}

// A text that is not UTF-8 throughout, decided line by line from the line that holds its
// first byte above 0x7F: a line is UTF-8 (converted) or GBK (kept) by the rule for a whole
// file; a line that is neither refuses the file. The text shrinks in place.
TextRead DecideLines(safefile::FileBytes* text, size_t firstHigh) {
  TextRead r;
  r.status = TextStatus::Ok;
  char* t = text->data();
  const size_t n = text->size();
  size_t at = firstHigh;
  while (at > 0 && t[at - 1] != '\r' && t[at - 1] != '\n') --at;
  size_t line = LineOf(std::string_view(t, n), at);
  size_t w = at;  // never past `at`
  while (at < n) {
    const size_t end = LineEnd(std::string_view(t, n), at);
    size_t len = end - at;
    if (w != at) std::memmove(t + w, t + at, len);
    const std::string_view piece(t + w, len);
    const size_t high = FirstHigh(piece);
    if (high < len) {
      if (ReadsAsUtf8(piece, high)) {
        gbk::Unheld unheld;
        if (!gbk::Utf8ToGbkInPlace(t + w, &len, high, &unheld)) {
          r.status = TextStatus::Unheld;
          r.codePoint = unheld.codePoint;
          r.line = line;
          text->Clear();
          return r;
        }
        r.fromUtf8 = true;
      } else if (gbk::InvalidGbkAt(piece, high) != std::string_view::npos) {
        r.status = TextStatus::NotText;
        r.line = line;
        text->Clear();
        return r;
      }
    }
    w += len;
    at = end;
    // The line end: CR LF, LF or CR.
    if (at < n) {
      const size_t breakLen = t[at] == '\r' && at + 1 < n && t[at + 1] == '\n' ? 2 : 1;
      for (size_t k = 0; k < breakLen; ++k) t[w++] = t[at++];
      ++line;
    }
  }
  text->Truncate(w);
  return r;
}

// A text that begins with the UTF-16 byte-order mark, converted whole.
TextRead DecideUtf16(safefile::FileBytes* text, bool littleEndian) {
  TextRead r;
  size_t size = text->size() - 2;
  std::memmove(text->data(), text->data() + 2, size);  // the mark is no text
  gbk::Unheld unheld;
  switch (gbk::Utf16ToGbkInPlace(text->data(), &size, littleEndian, &unheld)) {
    case gbk::Utf16Result::Ok:
      r.status = TextStatus::Ok;
      r.fromUtf16 = true;
      text->Truncate(size);
      return r;
    case gbk::Utf16Result::Unheld:
      r.status = TextStatus::Unheld;
      r.codePoint = unheld.codePoint;
      break;
    case gbk::Utf16Result::Malformed: r.status = TextStatus::BadUtf16; break;
  }
  r.line = LineOf(std::string_view(text->data(), size), size);  // the converted part, line ends kept
  text->Clear();
  return r;
}

// Decides a text's encoding and converts a UTF-8 or UTF-16 one; firstHigh is the position
// of its first byte above 0x7F (npos for none).
TextRead Decide(safefile::FileBytes* text, size_t firstHigh) {
  TextRead r;
  r.status = TextStatus::Ok;
  const std::string_view v = text->view();
  size_t from;
  if (v.substr(0, 3) == kBom) {
    const size_t bad = gbk::InvalidUtf8At(v, 3);
    if (bad != std::string_view::npos) {
      r.status = TextStatus::BadUtf8;
      r.line = LineOf(v, bad);
      return r;
    }
    from = 3;
  } else if (v.substr(0, 2) == "\xFF\xFE" || v.substr(0, 2) == "\xFE\xFF") {
    return DecideUtf16(text, v[0] == '\xFF');
  } else {
    if (firstHigh == std::string_view::npos) return r;  // ASCII: the same in both
    if (gbk::InvalidUtf8At(v, firstHigh) != std::string_view::npos) return DecideLines(text, firstHigh);
    if (!ReadsAsUtf8(v, firstHigh)) return r;
    from = firstHigh;
  }
  size_t size = text->size();
  gbk::Unheld unheld;
  const bool ok = gbk::Utf8ToGbkInPlace(text->data(), &size, from, &unheld);
  if (!ok) {
    r.status = TextStatus::Unheld;
    r.codePoint = unheld.codePoint;
    r.line = LineOf(std::string_view(text->data(), size), size);  // the converted part, line ends kept
    text->Clear();
    return r;
  }
  r.fromUtf8 = true;
  if (from == 3) {
    std::memmove(text->data(), text->data() + 3, size - 3);  // the mark is no text
    size -= 3;
  }
  text->Truncate(size);
  return r;
}

// The position of the first byte above 0x7F, looked for in each piece as it is read.
struct HighByteWatch {
  size_t seen = 0;
  size_t first = std::string_view::npos;
  void operator()(const char* p, size_t n) {
    if (first == std::string_view::npos) {
      // A block at a time; most files are all ASCII or show a high byte at once.
      size_t i = 0;
#if defined(__SSE2__)
      for (; i + 64 <= n; i += 64) {
        const auto* b = reinterpret_cast<const __m128i*>(p + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(b), _mm_loadu_si128(b + 1)),
                                         _mm_or_si128(_mm_loadu_si128(b + 2), _mm_loadu_si128(b + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
      }
#endif
      for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
      }
      for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) {
          first = seen + i;
          break;
        }
    }
    seen += n;
  }
};

// How many pieces of a text split at CR are lines to take: all but a blank last one.
size_t LineCount(const TextPieces& pieces) {
  size_t n = pieces.size();
  if (n > 0 && pieces.back().find_first_not_of("\r\n") == std::string_view::npos) --n;
  return n;
}

}  // namespace

TextRead ReadImportText(const std::string& path, safefile::FileBytes* text) {
  HighByteWatch watch;
  TextRead r;
  if (!safefile::ReadRegularBytes(path, kImportFileCap, true, text, std::ref(watch))) {
    r.status = errno == EFBIG ? TextStatus::TooLarge : TextStatus::Unreadable;
    return r;
  }
  return Decide(text, watch.first);
}

void UnifyLineEnds(char* text, size_t size) {
  size_t converted = std::string::npos;  // the last LF made a CR
  for (char* p = text; (p = static_cast<char*>(std::memchr(p, '\n', size - static_cast<size_t>(p - text))));) {
    const size_t at = static_cast<size_t>(p - text);
    if (at == 0 || text[at - 1] != '\r' || converted == at - 1) {
      *p = '\r';
      converted = at;
    }
    ++p;
  }
}

std::vector<std::string> NumberCandidates(std::string_view text) { return ExtractMobileNumbers(text); }

std::vector<std::string> TextCandidates::Strings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

TextRead ReadTextCandidates(const std::string& path, ImportSource source, TextCandidates* out) {
  *out = TextCandidates();
  if (source == ImportSource::TextLines) {
    TextRead r = ReadImportText(path, &out->text_);
    if (r.status != TextStatus::Ok) return r;
    UnifyLineEnds(out->text_.data(), out->text_.size());
    out->lines_ = true;
    out->pieces_ = SplitUniqueNonEmpty(out->text_.view(), "\r");
    out->lineCount_ = LineCount(out->pieces_);
    return r;
  }
  TextRead r;
  MobileNumberScan& scan = out->numbers_;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0 && st.st_size <= kImportFileCap)
    scan.Expect(static_cast<uint64_t>(st.st_size));
  // Digits are the same bytes in GBK and UTF-8, not in UTF-16: a file with a UTF-16 mark
  // is read as text first.
  std::string head;
  bool utf16 = false;
  if (!safefile::ReadRegularPieces(path, kImportFileCap, true, [&](const char* p, size_t n) {
        if (head.size() < 2) {
          head.append(p, std::min(n, 2 - head.size()));
          utf16 = head == "\xFF\xFE" || head == "\xFE\xFF";
        }
        if (!utf16) scan.Feed(std::string_view(p, n));
      })) {
    r.status = errno == EFBIG ? TextStatus::TooLarge : TextStatus::Unreadable;
    out->numbers_ = MobileNumberScan();
    return r;
  }
  if (utf16) {
    safefile::FileBytes text;
    out->numbers_ = MobileNumberScan();
    r = ReadImportText(path, &text);
    if (r.status == TextStatus::Ok) out->numbers_.Feed(text.view());
    return r;
  }
  r.status = TextStatus::Ok;
  return r;
}

