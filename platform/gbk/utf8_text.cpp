// UTF-8 and UTF-16 text to GBK through a table of the Basic Multilingual Plane, built once
// from iconv, and the GBK pairs iconv knows, also found once.
#include "utf8_text.h"

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>

namespace gbk {
namespace {

bool Cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed character at t[i], 0 when none starts there.
size_t CharAt(const unsigned char* t, size_t n, size_t i) {
  const unsigned char c = t[i];
  if (c < 0x80) return 1;
  const size_t left = n - i;
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && Cont(t[i + 1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !Cont(t[i + 1]) || !Cont(t[i + 2])) return 0;
    if (c == 0xE0 && t[i + 1] < 0xA0) return 0;  // overlong
    if (c == 0xED && t[i + 1] > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !Cont(t[i + 1]) || !Cont(t[i + 2]) || !Cont(t[i + 3])) return 0;
    if (c == 0xF0 && t[i + 1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && t[i + 1] > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

char32_t Decode(const unsigned char* t, size_t len) {
  switch (len) {
    case 1: return t[0];
    case 2: return (char32_t{t[0]} & 0x1F) << 6 | (t[1] & 0x3F);
    case 3: return (char32_t{t[0]} & 0x0F) << 12 | (char32_t{t[1]} & 0x3F) << 6 | (t[2] & 0x3F);
    default:
      return (char32_t{t[0]} & 0x07) << 18 | (char32_t{t[1]} & 0x3F) << 12 | (char32_t{t[2]} & 0x3F) << 6 |
             (t[3] & 0x3F);
  }
}

// The GBK form of every BMP character: one byte (below 0x100), two bytes (high byte
// first), or 0 for none. Made once, from iconv, so that it agrees with every other
// conversion of the suite.
class Table {
 public:
  Table() : codes_(new uint16_t[0x10000]()) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp < 0xE000) continue;
      char in[3], out[8];
      size_t inLeft = cp < 0x800 ? 2 : 3;
      if (inLeft == 2) {
        in[0] = static_cast<char>(0xC0 | cp >> 6);
        in[1] = static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        in[0] = static_cast<char>(0xE0 | cp >> 12);
        in[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        in[2] = static_cast<char>(0x80 | (cp & 0x3F));
      }
      char* ip = in;
      char* op = out;
      size_t outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) continue;
      const size_t written = sizeof out - outLeft;
      const unsigned char b0 = static_cast<unsigned char>(out[0]);
      if (written == 1 && b0 >= 0x80)
        codes_[cp] = b0;
      else if (written == 2)
        codes_[cp] = static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(out[1]));
    }
    iconv_close(cd);
  }
  uint16_t operator[](char32_t cp) const { return cp < 0x10000 ? codes_[cp] : 0; }

 private:
  std::unique_ptr<uint16_t[]> codes_;
};

const Table& Codes() {
  static const Table table;
  return table;
}

// Which two-byte sequences are GBK characters, as iconv reads them.
class Pairs {
 public:
  Pairs() {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)}, out[8];
        char* ip = in;
        char* op = out;
        size_t inLeft = 2, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
          known_[lead << 2 | trail >> 6] |= uint64_t{1} << (trail & 63);
      }
    iconv_close(cd);
  }
  bool operator()(unsigned char lead, unsigned char trail) const {
    return known_[lead << 2 | trail >> 6] >> (trail & 63) & 1;
  }

 private:
  uint64_t known_[0x10000 / 64] = {};  // a bit for each pair, lead byte first
};

const Pairs& KnownPairs() {
  static const Pairs pairs;
  return pairs;
}

// Steps through the text from `from` on, an ASCII byte at a time; at any other byte, step(i)
// gives the length of the character there, or 0 to stop. Where it stopped, npos at the end.
template <typename Step>
size_t Walk(std::string_view text, size_t from, Step step) {
  for (size_t i = from; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = step(i);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace

size_t InvalidUtf8At(std::string_view text, size_t from) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  return Walk(text, from, [&](size_t i) { return CharAt(t, text.size(), i); });
}

bool PlainGb2312(std::string_view text, size_t from) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  return Walk(text, from, [&](size_t i) -> size_t {
           const bool pair = t[i] >= 0xA1 && t[i] <= 0xF7 && i + 1 < n && t[i + 1] >= 0xA1 && t[i + 1] != 0xFF;
           return pair ? 2 : 0;
         }) == std::string_view::npos;
}

size_t InvalidGbkAt(std::string_view text, size_t from) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const Pairs& known = KnownPairs();
  return Walk(text, from, [&](size_t i) -> size_t {
    if (t[i] == 0x80) return 1;  // the euro sign
    return i + 1 < n && known(t[i], t[i + 1]) ? 2 : 0;
  });
}

bool Utf8FitsGbk(std::string_view text, size_t from) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const Table& codes = Codes();
  return Walk(text, from, [&](size_t i) -> size_t {
           const size_t len = CharAt(t, text.size(), i);
           return len && codes[Decode(t + i, len)] ? len : 0;
         }) == std::string_view::npos;
}

bool Utf8ToGbkInPlace(char* text, size_t* size, size_t from, Unheld* unheld) {
  auto* t = reinterpret_cast<unsigned char*>(text);
  const size_t n = *size;
  const Table& codes = Codes();
  size_t w = from;  // never past the byte read next
  for (size_t i = from; i < n;) {
    if (t[i] < 0x80) {
      t[w++] = t[i++];
      continue;
    }
    const size_t len = CharAt(t, n, i);
    const char32_t cp = len ? Decode(t + i, len) : 0xFFFD;
    const uint16_t g = len ? codes[cp] : 0;
    if (g == 0) {
      if (unheld) unheld->codePoint = cp;
      *size = w;
      return false;
    }
    if (g < 0x100) {
      t[w++] = static_cast<unsigned char>(g);
    } else {
      t[w++] = static_cast<unsigned char>(g >> 8);
      t[w++] = static_cast<unsigned char>(g);
    }
    i += len;
  }
  *size = w;
  return true;
}

Utf16Result Utf16ToGbkInPlace(char* text, size_t* size, bool littleEndian, Unheld* unheld) {
  auto* t = reinterpret_cast<unsigned char*>(text);
  const size_t n = *size;
  const Table& codes = Codes();
  auto unit = [&](size_t i) -> char32_t {
    return littleEndian ? char32_t{t[i]} | char32_t{t[i + 1]} << 8 : char32_t{t[i]} << 8 | t[i + 1];
  };
  size_t w = 0;  // never past the unit read next
  for (size_t i = 0; i < n; i += 2) {
    if (i + 1 >= n) {
      *size = w;
      return Utf16Result::Malformed;
    }
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xE000) {
      // A pair stands for a character outside the BMP, which GBK never holds.
      if (cp >= 0xDC00 || i + 3 >= n || unit(i + 2) < 0xDC00 || unit(i + 2) >= 0xE000) {
        *size = w;
        return Utf16Result::Malformed;
      }
      if (unheld) unheld->codePoint = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      *size = w;
      return Utf16Result::Unheld;
    }
    if (cp < 0x80) {
      t[w++] = static_cast<unsigned char>(cp);
      continue;
    }
    const uint16_t g = codes[cp];
    if (g == 0) {
      if (unheld) unheld->codePoint = cp;
      *size = w;
      return Utf16Result::Unheld;
    }
    if (g < 0x100) {
      t[w++] = static_cast<unsigned char>(g);
    } else {
      t[w++] = static_cast<unsigned char>(g >> 8);
      t[w++] = static_cast<unsigned char>(g);
    }
  }
  *size = w;
  return Utf16Result::Ok;
}

}  // namespace gbk
