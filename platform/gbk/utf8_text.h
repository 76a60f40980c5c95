#pragma once
// Text that may be UTF-8 or UTF-16 rather than GBK: checking its bytes and converting it to
// GBK in place (glibc iconv "CP936" decides what GBK holds; no Qt).
#include <cstddef>
#include <string_view>

namespace gbk {

// The position of the first byte from `from` on that does not begin a well-formed UTF-8
// character (no overlong forms, no surrogates, nothing above U+10FFFF); npos when none.
size_t InvalidUtf8At(std::string_view text, size_t from = 0);

// Whether every byte from `from` on is ASCII or one of a pair that is a GB2312 character
// (both bytes 0xA1 to 0xFE, the first at most 0xF7): the text of ordinary Chinese in GBK.
bool PlainGb2312(std::string_view text, size_t from = 0);

// The position of the first byte from `from` on that does not begin a GBK character that
// CP936 knows (ASCII, 0x80, or a known pair); npos when none.
size_t InvalidGbkAt(std::string_view text, size_t from = 0);

// Whether every character of well-formed UTF-8 text from `from` on has a GBK form.
bool Utf8FitsGbk(std::string_view text, size_t from = 0);

// What the conversion met that GBK cannot hold.
struct Unheld {
  char32_t codePoint = 0;
};

// Converts well-formed UTF-8 from `from` on (the bytes before it are kept as they are) to
// GBK in place: the GBK text is never longer, so *size shrinks. False at the first
// character GBK cannot hold, with *unheld set; the text is then partly converted.
bool Utf8ToGbkInPlace(char* text, size_t* size, size_t from, Unheld* unheld);

// Converts UTF-16 text (no byte-order mark; little- or big-endian) to GBK in place: two bytes
// of UTF-16 never give more than two of GBK, so *size shrinks. Ok; Unheld at the first
// character GBK cannot hold (any outside the BMP too), with *unheld set; Malformed at a lone
// surrogate or an odd last byte. *size is then where the GBK text written so far ends.
enum class Utf16Result { Ok, Unheld, Malformed };
Utf16Result Utf16ToGbkInPlace(char* text, size_t* size, bool littleEndian, Unheld* unheld);

}  // namespace gbk
