/*
 * Encodes and decodes QXM resource files and builds and parses their page list. A file is entries
 * laid end to end, each two little-endian u32 lengths followed by the name and the data;
 * DecodeEntries checks the whole buffer in one pass before copying anything out in a second. The
 * page list is GBK text in blocks separated by a blank CR LF line: BuildPageList writes one block
 * per page that names a file, and ParsePageList splits the blocks, reads the play-time line and
 * sorts every other line into a text, picture or sound slot by the extension it holds. LowerGbk
 * supplies the case folding used for both parsing and entry lookup.
 */
#include "qxm_format.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "gbk.h"

namespace qxm {

const char kPlayTimeTag[] = "[\xB2\xA5\xB7\xC5\xCA\xB1\xBC\xE4]";

namespace {

// The order of these tables matters: ParsePageList tries text before picture before sound, and
// KeptExtension falls back to each table's first entry.
const char* const kTextExt[] = {".txt"};
const char* const kPictureExt[] = {".gif", ".jpg", ".png", ".bmp"};
const char* const kSoundExt[] = {".wav", ".mid", ".amr", ".mp3", ".mmf", ".aac", ".mfm", ".adp"};

// The search starts at index 1, so "a.wav" matches but a line that is only ".wav" does not; the
// extension may sit anywhere, so "a.wav.txt" holds both ".wav" and ".txt".
template <size_t N>
bool ContainsAfterFirst(const std::string& line, const char* const (&exts)[N]) {
  for (const char* e : exts)
    if (line.find(e, 1) != std::string::npos) return true;
  return false;
}

// Little-endian: 0x01020304 is written as the bytes 04 03 02 01.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads the four bytes from at+3 down to at, so it undoes PutU32; the caller must have checked
// that four bytes remain.
uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWhite(s[b])) ++b;
  while (e > b && IsWhite(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void TrimEnd(std::string* s) {
  while (!s->empty() && IsWhite(s->back())) s->pop_back();
}

// Decimal number at p as a C runtime reads it: blanks, a sign, digits; clamped to 32 bits.
int32_t ReadNumber(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // A sign is taken once; "+-5" stops at the second sign and reads 0.
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Capping at 2^31 keeps long digit runs from overflowing and is enough for both bounds:
    // "-99999999999" negates to INT32_MIN exactly, while "3000000000" is cut to INT32_MAX below.
    if (v > INT64_C(0x80000000)) v = INT64_C(0x80000000);
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

bool HoldsSeparator(const std::string& name) {
  return name.find('/') != std::string::npos || gbk::Find(name, "\\") != std::string::npos;
}

}  // namespace

// A first pass refuses the whole set and leaves out untouched when a name is empty (the decoder
// requires at least one byte) or a length exceeds 32 bits, and sums the size to reserve: an entry
// "a.txt" with 3 data bytes takes 8 + 5 + 3 = 16 bytes.
bool EncodeEntries(const std::vector<Entry>& entries, std::string* out) {
  uint64_t total = 0;
  for (const Entry& e : entries) {
    if (e.name.empty() || e.name.size() > UINT32_MAX || e.data.size() > UINT32_MAX) return false;
    total += 8 + static_cast<uint64_t>(e.name.size()) + e.data.size();
  }
  std::string buf;
  buf.reserve(static_cast<size_t>(total));
  for (const Entry& e : entries) {
    PutU32(&buf, static_cast<uint32_t>(e.name.size()));
    PutU32(&buf, static_cast<uint32_t>(e.data.size()));
    buf += e.name;
    buf += e.data;
  }
  *out = std::move(buf);
  return true;
}

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.size() >= kNameSize) return false;
  if (name == "." || name == "..") return false;
  if (name.find('\0') != std::string::npos) return false;
  return !HoldsSeparator(name);
}

// out is cleared first, so a refused file leaves it empty rather than partly filled.
bool DecodeEntries(const std::string& file, std::vector<Entry>* out) {
  out->clear();
  const uint64_t size = file.size();
  // Check everything first.
  uint64_t pos = 0;
  while (pos < size) {
    // Fewer than eight bytes left cannot hold the two lengths, so trailing bytes refuse the file.
    if (size - pos < 8) return false;
    const uint64_t n = GetU32(file, static_cast<size_t>(pos));
    const uint64_t l = GetU32(file, static_cast<size_t>(pos + 4));
    if (n < 1 || n >= kNameSize) return false;
    // Computed in 64 bits, so 8 + n + l cannot wrap: with 20 bytes left, n = 5 and l = 10 need 23
    // and the file is refused.
    if (8 + n + l > size - pos) return false;
    if (!IsSafeEntryName(file.substr(static_cast<size_t>(pos + 8), static_cast<size_t>(n))))
      return false;
    pos += 8 + n + l;
  }
  // Every length was proved in range above, so this pass copies without further checks.
  for (pos = 0; pos < size;) {
    const size_t n = GetU32(file, static_cast<size_t>(pos));
    const size_t l = GetU32(file, static_cast<size_t>(pos + 4));
    Entry e;
    e.name = file.substr(static_cast<size_t>(pos) + 8, n);
    e.data = file.substr(static_cast<size_t>(pos) + 8 + n, l);
    out->push_back(std::move(e));
    pos += 8 + static_cast<uint64_t>(n) + l;
  }
  return true;
}

// Only characters of length 1 are folded, so a trail byte of a double-byte character that falls in
// 'A'..'Z' is never changed.
std::string LowerGbk(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size();) {
    size_t len = gbk::CharLen(out, i);
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    i += len;
  }
  return out;
}

// Pages naming no file are skipped, and the "\r\n" put before every block after the first, added
// to the previous block's final CR LF, makes the blank line ParsePageList splits on. Without
// auto-turn every page is written as 1000, which the parser reads back as auto-turn off. A page of
// play time 8 naming only "1.gif" becomes the play-time tag, "=8\r\n1.gif\r\n".
std::string BuildPageList(const std::array<PageRecord, kMaxPages>& pages, bool autoTurn) {
  static const PageRecord::Slot kOrder[] = {PageRecord::kPicture, PageRecord::kSound,
                                            PageRecord::kText, PageRecord::kFourth,
                                            PageRecord::kFifth};
  std::string text;
  for (const PageRecord& p : pages) {
    if (!p.HasAnyName()) continue;
    if (!text.empty()) text += "\r\n";
    text += kPlayTimeTag;
    text += "=" + std::to_string(autoTurn ? p.playTime : 1000) + "\r\n";
    for (PageRecord::Slot s : kOrder) {
      std::string name = p.Name(s);
      if (!name.empty()) text += name + "\r\n";
    }
  }
  return text;
}

bool ParsePageList(const std::string& list, std::vector<ListedPage>* pages, int32_t* autoTurn) {
  pages->clear();
  *autoTurn = 1;
  std::string text = Trim(list);
  while (!text.empty()) {
    std::string block;
    const size_t d = text.find("\r\n\r\n");
    if (d == std::string::npos) {
      block.swap(text);
    } else {
      // The block keeps its first CR LF (d + 2) and the blank line after it is dropped (d + 4).
      block = text.substr(0, d + 2);
      text.erase(0, d + 4);
    }
    block = Trim(block);
    if (!block.empty()) {
      block += "\r\n";
      // A block without the play-time tag gets a play time of 8.
      int32_t value = 8;
      if (gbk::Find(block, kPlayTimeTag) != std::string::npos) {
        // n is the block's first '=', which need not be on the tag line; the erase drops
        // everything up to the end of the line holding it, and the CR LF added above guarantees
        // such a line end exists. For "tag=6000\r\na.gif\r\n" value is 6000, autoTurn becomes 0
        // and the page gets 8.
        const size_t n = block.find('=');
        const size_t f = block.find("\r\n", n == std::string::npos ? 0 : n);
        if (n != std::string::npos && n >= 1) value = ReadNumber(block.c_str() + n + 1);
        block.erase(0, f + 2);
        if (value >= 1000) *autoTurn = 0;
      }
      // Tested before the push, so one block more than kMaxPages refuses the whole list.
      if (pages->size() == kMaxPages) return false;
      ListedPage page;
      page.playTime = *autoTurn == 1 ? value : 8;
      size_t start = 0;
      while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos) end = block.size();
        // Lines are lower-cased before matching, so every stored name is lower-case; a later line
        // of the same kind replaces an earlier one.
        const std::string line = LowerGbk(block.substr(start, end - start));
        start = end + 2;
        std::string* slot = nullptr;
        if (ContainsAfterFirst(line, kTextExt))
          slot = &page.text;
        else if (ContainsAfterFirst(line, kPictureExt))
          slot = &page.picture;
        else if (ContainsAfterFirst(line, kSoundExt))
          slot = &page.sound;
        // A line holding no known extension, such as stray text, is ignored rather than refusing
        // the list.
        if (!slot) continue;
        // An over-long name or one holding a separator refuses the whole list, not just the page.
        if (line.size() >= kNameSize || HoldsSeparator(line)) return false;
        *slot = line;
      }
      pages->push_back(std::move(page));
    }
    TrimEnd(&text);
  }
  return true;
}

// The name's own extension wins when it is of the kind, otherwise the first of the kind found in
// the name, otherwise the kind's first: for a sound, "song.mid" keeps ".mid", "song.mid.bak" gets
// ".mid" and "noext" gets ".wav"; for a picture, "a.jpeg" gets ".gif".
std::string KeptExtension(const std::string& lowerName, PageRecord::Slot slot) {
  auto pick = [&](auto& exts) -> std::string {
    const size_t dot = lowerName.find_last_of('.');
    const std::string own = dot == std::string::npos ? std::string() : lowerName.substr(dot);
    for (const char* e : exts)
      if (own == e) return own;
    for (const char* e : exts)
      if (lowerName.find(e, 1) != std::string::npos) return e;
    return exts[0];
  };
  // Every slot other than picture and sound, kFourth and kFifth included, takes the text
  // extensions.
  switch (slot) {
    case PageRecord::kPicture: return pick(kPictureExt);
    case PageRecord::kSound: return pick(kSoundExt);
    default: return pick(kTextExt);
  }
}

}  // namespace qxm
