#include "text_import.h"

#include <sys/stat.h>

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

// Decides a text's encoding and converts a UTF-8 one; firstHigh is the position of its
// first byte above 0x7F (npos for none).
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
  } else {
    if (firstHigh == std::string_view::npos) return r;  // ASCII: the same in both
    if (gbk::InvalidUtf8At(v, firstHigh) != std::string_view::npos) return r;
    if (gbk::PlainGb2312(v, firstHigh) && !gbk::Utf8FitsGbk(v, firstHigh)) return r;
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
  text->SetSize(size);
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
  if (!safefile::ReadRegularPieces(path, kImportFileCap, true,
                                   [&](const char* p, size_t n) { scan.Feed(std::string_view(p, n)); })) {
    r.status = errno == EFBIG ? TextStatus::TooLarge : TextStatus::Unreadable;
    out->numbers_ = MobileNumberScan();
    return r;
  }
  r.status = TextStatus::Ok;
  return r;
}

