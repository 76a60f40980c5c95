// The de-duplicating split and the number extraction. They work on views of the text and
// keep what they have seen in sets that start small, so a call costs what the text holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// Views into texts that outlive the set. A slot holds the view's start and its length
// beside the top bits of its hash; the bytes are compared only when those agree.
class ViewSet {
 public:
  ViewSet() : slots_(kFirstSlots, Slot{}) {}
  bool Insert(std::string_view v) {
    if (Crowded(used_, slots_.size())) Grow();
    return Place(v, Tag(v));
  }
  bool Contains(std::string_view v) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t tag = Tag(v);
    for (size_t i = SlotOf(tag, mask);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.data) return false;
      if (s.tag == tag && std::string_view(s.data, v.size()) == v) return true;
    }
  }

 private:
  struct Slot {
    const char* data;  // null: free
    uint64_t tag;      // hash bits above kSizeBits, length below
  };
  static constexpr int kSizeBits = 40;
  static uint64_t Tag(std::string_view v) {
    const uint64_t h = std::hash<std::string_view>()(v) * 0xD6E8FEB86659FD93ull;
    return (h >> kSizeBits << kSizeBits) | (static_cast<uint64_t>(v.size()) & ((uint64_t{1} << kSizeBits) - 1));
  }
  bool Place(std::string_view v, uint64_t tag) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = SlotOf(tag, mask);; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.data) {
        s = {v.data() ? v.data() : "", tag};
        ++used_;
        return true;
      }
      if (s.tag == tag && std::string_view(s.data, v.size()) == v) return false;
    }
  }
  void Grow() {
    Array<Slot> old(slots_.size() * 2, Slot{});
    old.Swap(slots_);
    used_ = 0;
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.data) continue;
      size_t i = SlotOf(s.tag, mask);
      while (slots_[i].data) i = (i + 1) & mask;
      slots_[i] = s;
      ++used_;
    }
  }
  Array<Slot> slots_;
  size_t used_ = 0;
};

// Entries seen so far. A run of 1 to 18 digits is kept as a number, each length in a band
// of its own so that "0123" and "123" differ; anything else as a view.
class EntrySet {
 public:
  // False when the entry was seen before.
  bool Insert(std::string_view e) {
    uint64_t key;
    return DigitKey(e, &key) ? numbers_.Insert(key) : others_.Insert(e);
  }
  bool Contains(std::string_view e) const {
    uint64_t key;
    return DigitKey(e, &key) ? numbers_.Contains(key) : others_.Contains(e);
  }

 private:
  static bool DigitKey(std::string_view e, uint64_t* key) {
    if (e.empty() || e.size() > 18) return false;
    uint64_t v = 0, band = 0;
    for (char c : e) {
      const unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
      if (d > 9) return false;
      v = v * 10 + d;
      band = band * 10 + 1;  // 1, 11, 111, ...: the lowest key of this length
    }
    *key = band + v;
    return true;
  }
  KeySet numbers_;
  ViewSet others_;
};

// The entry a piece stands for: line breaks removed, then trimmed. Usually a view into
// the piece; only a piece with line breaks inside gets its entry stored in *owned.
std::string_view EntryOf(std::string_view piece, std::deque<std::string>* owned) {
  std::string_view t = TrimView(piece);
  if (t.find_first_of("\r\n") == std::string_view::npos) return t;
  std::string s;
  s.reserve(t.size());
  for (char c : t)
    if (!IsLineBreak(c)) s += c;
  owned->push_back(std::string(TrimView(s)));
  return owned->back();
}

// A result list of n entries, its array asked for huge pages before it is filled.
std::vector<std::string> ResultFor(size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  PreferHugePages(out.data(), n * sizeof(std::string));
  return out;
}

}  // namespace

std::vector<std::string> SplitUniqueNonEmpty(std::string_view text, std::string_view delimiter) {
  if (text.empty()) return {};
  std::deque<std::string> owned;
  EntrySet seen;
  // The pieces to give, as (start, length), so the result is made once at its final size.
  Array<std::pair<size_t, size_t>> kept;
  size_t pos = 0;
  for (size_t at; (at = gbk::Find(text, delimiter, pos)) != std::string::npos; pos = at + delimiter.size()) {
    std::string_view entry = EntryOf(text.substr(pos, at - pos), &owned);
    if (entry.empty() || !seen.Insert(entry)) continue;
    kept.PushBack({pos, at - pos});
  }
  std::string_view last = text.substr(pos);
  std::string_view entry = EntryOf(last, &owned);
  const bool lastRepeats = !entry.empty() && seen.Contains(entry);
  std::vector<std::string> out = ResultFor(kept.size() + 1);
  for (const auto& [start, size] : kept) out.emplace_back(text.substr(start, size));
  out.emplace_back(lastRepeats ? std::string_view() : last);
  return out;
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
