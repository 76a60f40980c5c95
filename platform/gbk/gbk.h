#pragma once
// Conversion between the GBK text the logic keeps and Unicode (glibc iconv, "CP936").
#include <QString>
#include <string>

#include "gbk_scan.h"

namespace gbk {

// Unicode to GBK. Returns false (and leaves *out empty) when a character has no GBK form.
bool FromUnicode(const QString& text, std::string* out);
// Convenience: GBK bytes, or an empty string when the text cannot be held.
std::string FromUnicodeOrEmpty(const QString& text);
bool Representable(const QString& text);
// A character as the messages name one GBK cannot hold: “X”（U+XXXX）.
QString NamedCharacter(char32_t codePoint);
// GBK bytes with "?" for each character that GBK cannot hold.
std::string FromUnicodeLossy(const QString& text);

// GBK to Unicode. A byte sequence that is not GBK becomes U+FFFD; never fails.
QString ToUnicode(const std::string& gbkText);

// UTF-8 <-> GBK, for libraries that speak UTF-8.
bool FromUtf8(const std::string& utf8, std::string* out);
// A message text written in UTF-8, in GBK (empty when GBK cannot hold it).
std::string Text(const char* utf8);
std::string ToUtf8(const std::string& gbkText);

}  // namespace gbk
