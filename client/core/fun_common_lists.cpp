// The de-duplicating split and the number extraction. They work on views of the text and
// keep what they have seen in sets that start small, so a call costs what the text holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "fun_common.h"
#include "fun_common_bytes.h"
#include "gbk_scan.h"
#include "huge_pages.h"
#include "pcre_regex.h"

namespace {

using funcommon::IsLineBreak;
using funcommon::TrimView;

using memory::PreferHugePages;

// A growable array of trivially copyable values; large ones ask for huge pages before they
// are first touched. An array filled with
// zero bytes comes from calloc, which has nothing to clear in fresh pages.
template <typename T>
class Array {
 public:
  Array() = default;
  explicit Array(size_t n, const T& fill) { Reset(n, fill); }
  ~Array() { std::free(data_); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  void Reset(size_t n, const T& fill) {
    static const T kZero{};
    Array fresh;
    if (std::memcmp(static_cast<const void*>(&fill), static_cast<const void*>(&kZero), sizeof(T)) == 0) {
      fresh.data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
      if (!fresh.data_) throw std::bad_alloc();
      fresh.capacity_ = n;
      PreferHugePages(fresh.data_, n * sizeof(T));
    } else {
      fresh.Reserve(n);
      std::uninitialized_fill_n(fresh.data_, n, fill);
    }
    fresh.size_ = n;
    Swap(fresh);
  }
  void Swap(Array& o) {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }
  void PushBack(const T& v) {
    if (size_ == capacity_) Reserve(capacity_ < 1024 ? 1024 : capacity_ * 2);
    data_[size_++] = v;
  }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  void Reserve(size_t n) {
    T* p = static_cast<T*>(std::malloc(n * sizeof(T)));
    if (!p) throw std::bad_alloc();
    PreferHugePages(p, n * sizeof(T));
    if (size_) std::memcpy(static_cast<void*>(p), data_, size_ * sizeof(T));
    std::free(data_);
    data_ = p;
    capacity_ = n;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Open addressing with linear probing over one flat array, doubled at three quarters full.
constexpr size_t kFirstSlots = 1024;
size_t SlotOf(uint64_t h, size_t mask) {
  h ^= h >> 31;  // every bit of h reaches the low bits that choose the slot
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 29)) & mask;
}
bool Crowded(size_t used, size_t capacity) { return (used + 1) * 4 > capacity * 3; }

// 64-bit keys other than 0.
class KeySet {
 public:
  KeySet() : slots_(kFirstSlots, 0) {}
  // False when the key was already there.
  bool Insert(uint64_t key) {
    if (Crowded(used_, slots_.size())) Grow();
    return Place(key);
  }
  bool Contains(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = SlotOf(key, mask);; i = (i + 1) & mask) {
      if (slots_[i] == key) return true;
      if (slots_[i] == 0) return false;
    }
  }
  // Starts loading the slot where a look-up of key begins.
  void Prefetch(uint64_t key) const { __builtin_prefetch(&slots_[SlotOf(key, slots_.size() - 1)]); }

 private:
  bool Place(uint64_t key) {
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
  void Grow() {
    Array<uint64_t> old(slots_.size() * 2, 0);
    old.Swap(slots_);
    used_ = 0;
    for (uint64_t k : old)
      if (k != 0) Place(k);
  }
  Array<uint64_t> slots_;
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

// A result list of n entries, its array asked for huge pages before it is filled.
std::vector<std::string> ResultFor(size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  PreferHugePages(out.data(), n * sizeof(std::string));
  return out;
}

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
    Array<Offset>().Swap(slots_);  // the set goes before the list is handed over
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
    Array<Offset>().Swap(slots_);
    slots_.Reset(n, 0);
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
  std::vector<std::string> out = ResultFor(size());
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

std::vector<std::string> ExtractMobileNumbers(std::string_view text) {
  // Every match of the pattern is "1", two more characters and eight digits, and whether
  // eleven bytes match depends on them alone. The text is scanned for that shape; the
  // pattern, anchored there, decides once for each distinct window.
  static const rx::Regex re("1(3[0-9]|4[3,7]|5[0,1,2,3,5,6,7,8,9]|8[0,2,3,5,6,7,8,9])\\d{8}",
                            rx::kAnchored);
  constexpr size_t kLen = 11, kDigits = 8, kHead = kLen - kDigits;
  auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
  const char* t = text.data();
  const size_t n = text.size();
  Array<uint64_t> order;  // the numbers found, in the order found
  {
    KeySet found, refused;  // windows the pattern took and left
    rx::Match m;
    size_t pos = 0;  // a match never starts before the end of the previous one

    // Windows of the shape are gathered in batches, their look-ups started together, then
    // taken in order.
    struct Window {
      size_t at;
      uint64_t key;  // the two middle bytes and the value of the eight digits
    };
    constexpr size_t kBatch = 128;
    Window batch[kBatch];
    size_t batched = 0;
    auto takeBatch = [&] {
      for (size_t i = 0; i < batched; ++i) found.Prefetch(batch[i].key);
      for (size_t i = 0; i < batched; ++i) {
        const Window& w = batch[i];
        if (w.at < pos) continue;
        if (!found.Contains(w.key)) {
          if (refused.Contains(w.key)) continue;
          if (!re.Search(text, w.at, &m)) {
            refused.Insert(w.key);
            continue;
          }
          found.Insert(w.key);
          order.PushBack(w.key);
        }
        pos = w.at + kLen;
      }
      batched = 0;
    };

    // Eight digits in a row always cover a position that is 7 modulo 8; only those are looked
    // at until a digit turns up.
    for (size_t probe = kDigits - 1; probe < n;) {
      if (!isDigit(t[probe])) {
        probe += kDigits;
        continue;
      }
      size_t a = probe, b = probe + 1;
      while (a > 0 && isDigit(t[a - 1])) --a;
      while (b < n && isDigit(t[b])) ++b;
      // Windows whose eight digits lie in the run [a, b) start in [a - 3, b - 11].
      if (b - a >= kDigits) {
        for (size_t p = a >= kHead ? a - kHead : 0; p + kLen <= b; ++p) {
          if (t[p] != '1') continue;
          uint64_t digits = 0;
          for (size_t k = p + kHead; k < p + kLen; ++k) digits = digits * 10 + static_cast<unsigned>(t[k] - '0');
          batch[batched++] = {p, uint64_t{1} << 63 | uint64_t{static_cast<unsigned char>(t[p + 1])} << 40 |
                                     uint64_t{static_cast<unsigned char>(t[p + 2])} << 32 | digits};
          if (batched == kBatch) takeBatch();
        }
      }
      probe = b + (kDigits - 1 - b % kDigits);  // the next position that is 7 modulo 8
    }
    takeBatch();
  }  // the sets go before the result is made

  std::vector<std::string> out = ResultFor(order.size());
  for (uint64_t key : order) {
    char s[kLen] = {'1', static_cast<char>(key >> 40), static_cast<char>(key >> 32)};
    uint64_t digits = key % (uint64_t{1} << 32);
    for (size_t k = kLen; k-- > kHead; digits /= 10) s[k] = static_cast<char>('0' + digits % 10);
    out.emplace_back(s, kLen);
  }
  return out;
}
