// The de-duplicating split and the number extraction. They work on views of the text and
// keep what they have seen in sets that start small, so a call costs what the text holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fun_common.h"
#include "fun_common_bytes.h"
#include "gbk_scan.h"
#include "huge_pages.h"
#include "pcre_regex.h"

namespace {

using funcommon::IsLineBreak;
using funcommon::TrimView;

using memory::Array;

// Open addressing with linear probing over one flat array, doubled at three quarters full.
constexpr size_t kFirstSlots = 1024;
size_t SlotOf(uint64_t h, size_t mask) {
  h ^= h >> 31;  // every bit of h reaches the low bits that choose the slot
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 29)) & mask;
}
bool Crowded(size_t used, size_t capacity) { return (used + 1) * 4 > capacity * 3; }

// Keys other than 0.
template <typename Key>
class KeySet {
 public:
  KeySet() : slots_(kFirstSlots, 0) {}
  // False when the key was already there.
  bool Insert(Key key) {
    if (Crowded(used_, slots_.size())) Grow();
    return Place(key);
  }
  bool Contains(Key key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = SlotOf(key, mask);; i = (i + 1) & mask) {
      if (slots_[i] == key) return true;
      if (slots_[i] == 0) return false;
    }
  }
  // Starts loading the slot where a look-up of key begins.
  void Prefetch(Key key) const { __builtin_prefetch(&slots_[SlotOf(key, slots_.size() - 1)]); }

 private:
  bool Place(Key key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = SlotOf(key, mask);; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++used_;
        return true;
      }
    }
  }
  // The keys go into a table twice the size, the slots of a batch asked for ahead.
  void Grow() {
    Array<Key> old(slots_.size() * 2, 0);
    old.Swap(slots_);
    used_ = 0;
    const size_t mask = slots_.size() - 1;
    constexpr size_t kAhead = 16;
    Key keys[kAhead];
    size_t n = 0;
    auto place = [&] {
      for (size_t i = 0; i < n; ++i) __builtin_prefetch(&slots_[SlotOf(keys[i], mask)], 1);
      for (size_t i = 0; i < n; ++i) {
        size_t at = SlotOf(keys[i], mask);
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = keys[i];
      }
      used_ += n;
      n = 0;
    };
    for (Key k : old) {
      if (k == 0) continue;
      keys[n++] = k;
      if (n == kAhead) place();
    }
    place();
  }
  Array<Key> slots_;
  size_t used_ = 0;
};

// The entry a piece stands for: line breaks removed, then trimmed. Usually a view into
// the piece; only a piece with line breaks inside gets its entry built in *scratch.
std::string_view EntryOf(std::string_view piece, std::string* scratch) {
  std::string_view t = TrimView(piece);
  if (!std::memchr(t.data(), '\r', t.size()) && !std::memchr(t.data(), '\n', t.size())) return t;
  scratch->clear();
  for (char c : t)
    if (!IsLineBreak(c)) *scratch += c;
  return TrimView(*scratch);
}

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) > 0x80 && static_cast<unsigned char>(c) < 0xFF; }

uint64_t HashOf(std::string_view v) { return std::hash<std::string_view>()(v) * 0xD6E8FEB86659FD93ull; }


}  // namespace

// Splits a text into its distinct pieces. The pieces kept are the list; the seen-set holds
// only their numbers in the list, each slot one Offset wide: the number in the bits below
// the table's size and, above them, hash bits that spare most comparisons. A piece's bytes
// are looked at again only when those bits agree, and the set is rebuilt from the list when
// it grows, so the distinct pieces cost a few bytes each beyond the text.
template <typename Offset>
class PieceCollector {
 public:
  // With compareAll, every entry hashes alike, so each one is compared with all kept before.
  PieceCollector(std::string_view text, std::string_view delimiter, bool compareAll = false)
      : text_(text), delimiter_(delimiter), compareAll_(compareAll) {
    Rebuild(kFirstSlots);
  }

  TextPieces Run() {
    TextPieces out;
    out.text_ = text_;
    out.delimiter_ = std::string(delimiter_);
    if (text_.empty()) return out;
    size_t pos = 0;
    for (size_t at; (at = gbk::Find(text_, delimiter_, pos)) != std::string::npos; pos = at + delimiter_.size()) {
      Pending& p = batch_[batched_];
      p.entry = EntryOf(text_.substr(pos, at - pos), &built_[batched_]);
      if (p.entry.empty()) continue;
      p.pos = pos;
      p.h = Hash(p.entry);
      if (++batched_ == kBatch) TakeBatch();
    }
    TakeBatch();
    std::string_view entry = EntryOf(text_.substr(pos), &scratch_);
    out.lastEmpty_ = !entry.empty() && Holds(entry, Hash(entry));
    slots_.Clear();  // the set goes before the list is handed over
    starts_.push_back(static_cast<Offset>(pos));
    Give(&out);
    return out;
  }

 private:
  static constexpr int kBits = static_cast<int>(sizeof(Offset) * 8);

  // The hash bits a slot keeps, in the place they take there.
  Offset TagOf(uint64_t h) const { return static_cast<Offset>(h >> (64 - kBits)) & ~mask_; }
  uint64_t Hash(std::string_view v) const { return compareAll_ ? 0 : HashOf(v); }

  // Pieces are gathered in batches, and the memory each one's look-up will touch (its slot,
  // the kept piece that slot names, that piece's bytes) is asked for ahead, then they are
  // taken in order.
  static constexpr size_t kBatch = 32;
  struct Pending {
    size_t pos;
    std::string_view entry;
    uint64_t h;
  };
  void TakeBatch() {
    auto named = [this](const Pending& p, Offset* s) {
      *s = slots_[SlotOf(p.h, mask_)];
      return *s != 0 && (*s & ~mask_) == TagOf(p.h);
    };
    Offset s;
    for (size_t i = 0; i < batched_; ++i) __builtin_prefetch(&slots_[SlotOf(batch_[i].h, mask_)]);
    for (size_t i = 0; i < batched_; ++i)
      if (named(batch_[i], &s)) __builtin_prefetch(&starts_[(s & mask_) - 1]);
    for (size_t i = 0; i < batched_; ++i)
      if (named(batch_[i], &s)) __builtin_prefetch(text_.data() + starts_[(s & mask_) - 1]);
    for (size_t i = 0; i < batched_; ++i) {
      const Pending& p = batch_[i];
      if (Crowded(starts_.size(), slots_.size())) Rebuild(slots_.size() * 2);
      if (Place(p.entry, p.h, starts_.size())) starts_.push_back(static_cast<Offset>(p.pos));
    }
    batched_ = 0;
  }

  // The entry of kept piece i, in other_ when it had to be built.
  std::string_view EntryAt(size_t i) {
    const size_t start = starts_[i];
    const size_t end = gbk::Find(text_, delimiter_, start);
    return EntryOf(text_.substr(start, end - start), &other_);
  }

  // Whether kept piece i stands for entry. Mostly the entry is a view into the text, and the
  // kept piece is then read in place: blanks, the entry's bytes, blanks, the delimiter. Where
  // that does not settle it (the bytes differ, the entry was built, it may end inside a
  // character or in the start of the delimiter) the kept entry is made whole.
  bool Equals(size_t i, std::string_view entry) {
    const bool view = entry.data() >= text_.data() && entry.data() < text_.data() + text_.size();
    // The entry must end on a character: it starts on one, and a byte that may lead a
    // character pairs with the next unless an even run of such bytes ends the entry.
    size_t leads = 0;
    while (leads < entry.size() && IsLeadByte(entry[entry.size() - 1 - leads])) ++leads;
    bool inPlace = view && leads % 2 == 0;
    for (size_t k = 1; k < delimiter_.size() && k <= entry.size(); ++k)
      inPlace = inPlace && entry.substr(entry.size() - k) != delimiter_.substr(0, k);
    if (inPlace) {
      const char* t = text_.data();
      const size_t n = text_.size(), d = delimiter_.size();
      size_t q = starts_[i];
      while (q < n && static_cast<unsigned char>(t[q]) <= 0x20) ++q;
      if (n - q >= entry.size() && std::memcmp(t + q, entry.data(), entry.size()) == 0) {
        for (q += entry.size(); q < n; ++q) {
          if (t[q] == delimiter_[0] && n - q >= d && std::memcmp(t + q, delimiter_.data(), d) == 0) return true;
          if (static_cast<unsigned char>(t[q]) > 0x20) break;
        }
      }
    }
    return EntryAt(i) == entry;
  }

  // Puts piece number i in the set; false when an equal entry is there already.
  bool Place(std::string_view entry, uint64_t h, size_t i) {
    const Offset tag = TagOf(h);
    for (size_t at = SlotOf(h, mask_);; at = (at + 1) & mask_) {
      const Offset s = slots_[at];
      if (s == 0) {
        slots_[at] = tag | static_cast<Offset>(i + 1);
        return true;
      }
      if ((s & ~mask_) == tag && Equals((s & mask_) - 1, entry)) return false;
    }
  }
  bool Holds(std::string_view entry, uint64_t h) {
    const Offset tag = TagOf(h);
    for (size_t at = SlotOf(h, mask_);; at = (at + 1) & mask_) {
      const Offset s = slots_[at];
      if (s == 0) return false;
      if ((s & ~mask_) == tag && Equals((s & mask_) - 1, entry)) return true;
    }
  }

  // A set of n slots (a power of two) holding every piece kept so far. The old one goes
  // first; the pieces are distinct, so they are placed without comparing.
  void Rebuild(size_t n) {
    if (!slots_.Reset(n, 0)) throw std::bad_alloc();
    mask_ = static_cast<Offset>(n - 1);
    uint64_t hashes[kBatch];
    for (size_t first = 0; first < starts_.size(); first += kBatch) {
      const size_t count = std::min(kBatch, starts_.size() - first);
      for (size_t k = 0; k < count; ++k) {
        hashes[k] = Hash(EntryAt(first + k));
        __builtin_prefetch(&slots_[SlotOf(hashes[k], mask_)]);
      }
      for (size_t k = 0; k < count; ++k) {
        size_t at = SlotOf(hashes[k], mask_);
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = TagOf(hashes[k]) | static_cast<Offset>(first + k + 1);
      }
    }
  }

  void Give(TextPieces* out);

  std::string_view text_;
  std::string_view delimiter_;
  std::vector<Offset> starts_;  // of the pieces kept, in order
  Array<Offset> slots_;
  Offset mask_ = 0;
  const bool compareAll_;
  Pending batch_[kBatch];
  size_t batched_ = 0;
  // Entries built for pieces with line breaks inside: of the batch, of the last piece and
  // of a kept piece.
  std::string built_[kBatch], scratch_, other_;
};

template <>
void PieceCollector<uint32_t>::Give(TextPieces* out) {
  out->narrow_ = std::move(starts_);
}
template <>
void PieceCollector<uint64_t>::Give(TextPieces* out) {
  out->wide_ = std::move(starts_);
}

std::string_view TextPieces::operator[](size_t i) const {
  if (i + 1 == size() && lastEmpty_) return std::string_view();
  const size_t start = wide_.empty() ? narrow_[i] : wide_[i];
  const size_t end = gbk::Find(text_, delimiter_, start);
  return text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> TextPieces::Strings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view piece : *this) out.emplace_back(piece);
  return out;
}

namespace funcommon {
TextPieces SplitUniqueNonEmptyWide(std::string_view text, std::string_view delimiter, bool compareAll) {
  return PieceCollector<uint64_t>(text, delimiter, compareAll).Run();
}
}  // namespace funcommon

TextPieces SplitUniqueNonEmpty(std::string_view text, std::string_view delimiter) {
  // Every start and every number in the list is below the text's size.
  if (text.size() < (uint64_t{1} << 32)) return PieceCollector<uint32_t>(text, delimiter).Run();
  return funcommon::SplitUniqueNonEmptyWide(text, delimiter);
}

namespace {

// Where a number may stand: "1", two bytes, eight digits. Bit i of each mask tells of byte i.
constexpr size_t kNumberLen = 11, kNumberHead = 3;

#if defined(__SSE2__)
// Bits of the 16 bytes at p: digits, and "1" bytes.
inline void Masks16(const char* p, uint32_t* digits, uint32_t* ones) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  *digits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
  *ones = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('1'))));
}
#endif

inline bool IsDigitByte(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Calls at(p) for every p (ascending, p + 11 <= n) where t[p] is "1" and the eight bytes
// from t[p + 3] are digits.
template <typename At>
void ForEachWindow(const char* t, size_t n, At&& at) {
  size_t p = 0;
#if defined(__SSE2__)
  // 64 bytes looked at, windows starting in the first 48 taken, then 48 bytes on.
  constexpr size_t kStep = 48;
  for (; p + 64 <= n; p += kStep) {
    uint64_t digits = 0, ones = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t d, o;
      Masks16(t + p + 16 * k, &d, &o);
      digits |= uint64_t{d} << (16 * k);
      ones |= uint64_t{o} << (16 * k);
    }
    if (digits == 0) continue;
    uint64_t run = digits & (digits >> 1);
    run &= run >> 2;
    run &= run >> 4;  // bit q: bytes q to q + 7 are digits
    uint64_t starts = ones & (run >> kNumberHead) & ((uint64_t{1} << kStep) - 1);
    while (starts) {
      at(p + static_cast<size_t>(__builtin_ctzll(starts)));
      starts &= starts - 1;
    }
  }
#endif
  for (; p + kNumberLen <= n; ++p) {
    if (t[p] != '1') continue;
    bool digits = true;
    for (size_t k = kNumberHead; digits && k < kNumberLen; ++k) digits = IsDigitByte(t[p + k]);
    if (digits) at(p);
  }
}

// The value of the eight digits at p.
inline uint32_t EightDigits(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  v -= 0x3030303030303030ull;
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
    return static_cast<uint32_t>(v);
  } else {
    uint32_t r = 0;
    for (int k = 0; k < 8; ++k) r = r * 10 + static_cast<uint32_t>(p[k] - '0');
    return r;
  }
}

// Whether a window with these two bytes after its "1" is a number: the pattern decides,
// once for each pair met (its eight digits are digits, so the pair alone tells). A pair it
// takes gets a number from 0 on, in the order met, so that a number is one 32-bit key.
class HeadRule {
 public:
  // Pairs the pattern takes: 32 ("3" and 10 bytes, "4" and 3, "5" and 10, "8" and 9), and
  // room for no more than 42 beside 10^8 values of the digits in 32 bits.
  static constexpr int kMaxPairs = 42;
  // The pair's number, or -1 when the pattern does not take it.
  int Index(unsigned char a, unsigned char b) {
    int8_t& known = known_[a << 8 | b];
    if (known == 0) {
      static const rx::Regex re("1(3[0-9]|4[3,7]|5[0,1,2,3,5,6,7,8,9]|8[0,2,3,5,6,7,8,9])\\d{8}", rx::kAnchored);
      const char s[kNumberLen] = {'1', static_cast<char>(a), static_cast<char>(b), '0', '0', '0', '0', '0', '0', '0', '0'};
      rx::Match m;
      if (!re.Search(std::string(s, kNumberLen), 0, &m)) {
        known = -1;
      } else {
        if (pairs_ == kMaxPairs) throw std::length_error("the number pattern takes too many pairs");
        known = static_cast<int8_t>(++pairs_);
      }
    }
    return known > 0 ? known - 1 : -1;
  }

 private:
  int8_t known_[1 << 16] = {};  // 0 not met, -1 refused, else the number + 1
  int pairs_ = 0;
};

struct NumberText {
  char c[kNumberLen];
};

}  // namespace

// Windows are gathered in batches, their look-ups started together, then taken in order: a
// window that overlaps the number taken before it is passed over.
struct MobileNumberScan::State {
  KeySet<uint32_t> found;
  Array<NumberText> order;  // the numbers, in the order found
  HeadRule rule;
  uint64_t fed = 0;  // bytes fed so far
  uint64_t pos = 0;  // no number starts before this (the end of the last one)
  char tail[kNumberLen];  // the last bytes fed, where windows may start that are not whole yet
  size_t tailSize = 0;

  struct Window {
    uint64_t at;
    uint32_t key;  // the pair's number and the value of the eight digits, plus 1
    NumberText text;
  };
  static constexpr size_t kBatch = 64;
  Window batch[kBatch];
  size_t batched = 0;

  void Add(const char* w, uint64_t at) {
    const int pair = rule.Index(static_cast<unsigned char>(w[1]), static_cast<unsigned char>(w[2]));
    if (pair < 0) return;  // no number: it leaves the next window free
    Window& x = batch[batched++];
    x.at = at;
    x.key = static_cast<uint32_t>(pair) * 100000000u + EightDigits(w + kNumberHead) + 1;
    std::memcpy(x.text.c, w, kNumberLen);
    if (batched == kBatch) TakeBatch();
  }
  void TakeBatch() {
    for (size_t i = 0; i < batched; ++i) found.Prefetch(batch[i].key);
    for (size_t i = 0; i < batched; ++i) {
      const Window& w = batch[i];
      if (w.at < pos) continue;
      if (found.Insert(w.key)) order.PushBack(w.text);
      pos = w.at + kNumberLen;
    }
    batched = 0;
  }
};

MobileNumberScan::MobileNumberScan() : s_(std::make_unique<State>()) {}

void MobileNumberScan::Expect(uint64_t bytes) {
  if (!s_) s_ = std::make_unique<State>();
  if (bytes / kNumberLen > (size_t{1} << 20))
    s_->order.Reserve(static_cast<size_t>(bytes / kNumberLen) + 1, memory::Pages::kUntouched);
}
MobileNumberScan::~MobileNumberScan() = default;
MobileNumberScan::MobileNumberScan(MobileNumberScan&&) noexcept = default;
MobileNumberScan& MobileNumberScan::operator=(MobileNumberScan&&) noexcept = default;

void MobileNumberScan::Feed(std::string_view piece) {
  if (!s_) s_ = std::make_unique<State>();  // one moved from
  State& s = *s_;
  const char* t = piece.data();
  const size_t n = piece.size();
  // Windows that start in the tail and end in this piece.
  if (s.tailSize > 0) {
    char joint[2 * kNumberLen];
    const size_t more = std::min(n, kNumberLen - 1);
    std::memcpy(joint, s.tail, s.tailSize);
    std::memcpy(joint + s.tailSize, t, more);
    const size_t size = s.tailSize + more;
    const uint64_t base = s.fed - s.tailSize;
    ForEachWindow(joint, size, [&](size_t p) {
      if (p < s.tailSize) s.Add(joint + p, base + p);
    });
    if (n < kNumberLen - 1) {
      // Still not whole: the tail grows by the piece, keeping its last bytes.
      const size_t keep = std::min(size, kNumberLen - 1);
      std::memmove(s.tail, joint + size - keep, keep);
      s.tailSize = keep;
      s.fed += n;
      return;
    }
  }
  ForEachWindow(t, n, [&](size_t p) { s.Add(t + p, s.fed + p); });
  const size_t keep = std::min(n, kNumberLen - 1);
  std::memcpy(s.tail, t + n - keep, keep);
  s.tailSize = keep;
  s.fed += n;
}

size_t MobileNumberScan::size() const {
  if (!s_) return 0;
  s_->TakeBatch();
  return s_->order.size();
}

std::string_view MobileNumberScan::operator[](size_t i) const {
  s_->TakeBatch();
  return std::string_view(s_->order[i].c, kNumberLen);
}

std::vector<std::string> MobileNumberScan::Strings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

std::vector<std::string> ExtractMobileNumbers(std::string_view text) {
  MobileNumberScan scan;
  scan.Feed(text);
  return scan.Strings();
}
