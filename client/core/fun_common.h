#pragma once
// The client's shared text and number routines. Texts are GBK bytes; list results are
// new vectors (or views into the text, where said) in order. None of them keeps state,
// and all may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Pieces of text between occurrences of delimiter, empty pieces included, and the rest as
// the last piece even when it is empty. An empty text gives no pieces; an empty delimiter
// never occurs. The search steps over GBK characters whole.
std::vector<std::string> SplitByDelimiter(const std::string& text, const std::string& delimiter);

// Pieces of one text, each a view into it, so the text must outlive the list. A piece is
// kept as where it starts (four bytes for a text under 4 GiB) and found again when asked for.
class TextPieces {
 public:
  size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
  bool empty() const { return size() == 0; }
  std::string_view operator[](size_t i) const;
  std::string_view back() const { return (*this)[size() - 1]; }
  std::vector<std::string> Strings() const;

  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    using iterator_category = std::input_iterator_tag;
    const_iterator(const TextPieces* list, size_t i) : list_(list), i_(i) {}
    std::string_view operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const TextPieces* list_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  template <typename Offset>
  friend class PieceCollector;
  std::string_view text_;
  std::string delimiter_;
  std::vector<uint32_t> narrow_;  // starts, for a text under 4 GiB
  std::vector<uint64_t> wide_;    // starts, for a longer one
  bool lastEmpty_ = false;        // the last piece is given empty
};

// Like SplitByDelimiter, but a piece is kept only when it is not blank and its entry (the
// piece trimmed, line breaks removed) was not seen before. The last piece is always
// given: unchanged, or empty when its entry repeats an earlier one. The pieces are views
// into text; a temporary string is refused at compile time.
TextPieces SplitUniqueNonEmpty(std::string_view text, std::string_view delimiter);
TextPieces SplitUniqueNonEmpty(std::string&& text, std::string_view delimiter) = delete;

// Pieces between the matches of pattern and the rest as the last piece. No match (or a bad
// pattern) gives the whole text as the one piece, so an empty text gives one empty piece.
std::vector<std::string> SplitByRegex(const std::string& text, const std::string& pattern);

// The text without its CR and LF bytes (a text moved in is changed in place).
std::string StripLineBreaks(std::string text);
// The text without "[" and "]" (a GBK trail byte is never taken for one).
std::string StripBrackets(const std::string& text);

// UTF-16 code units of the text once line breaks are removed: a GBK character counts 1.
int TextCharCount(const std::string& text);
// "当前长度为" + the count of the whole text, line breaks included + "字" (GBK).
std::string FormatLengthHint(const std::string& text);
// Whether the trimmed text without line breaks holds at most 70 characters.
bool FitsOneSms(const std::string& text);
// Cuts the text into pieces of count counted characters, each the shortest prefix that
// holds them (a double-byte character is never split), and the rest as the last piece,
// even when it is empty. An empty text, or a count of 0 or less, gives no pieces.
std::vector<std::string> SplitByCharCount(const std::string& text, int count);

// 1 to 12 digits.
bool IsDigitString(const std::string& text);
// An 11-digit mobile number of the known segments.
bool IsMobileNumber(const std::string& text);
// 7-digit number segments of each carrier.
bool IsChinaMobileSegment(const std::string& text);
bool IsChinaUnicomSegment(const std::string& text);
bool IsChinaTelecomSegment(const std::string& text);
// The mobile numbers standing in the text, each once, in the order found (one pass).
std::vector<std::string> ExtractMobileNumbers(std::string_view text);

// The same for a text fed in pieces, in order; a number may begin in one piece and end in
// the next. The numbers are kept as 11 bytes each.
class MobileNumberScan {
 public:
  MobileNumberScan();
  ~MobileNumberScan();
  MobileNumberScan(MobileNumberScan&&) noexcept;
  MobileNumberScan& operator=(MobileNumberScan&&) noexcept;
  // Sets room aside for the numbers a text of this many bytes may hold (a hint).
  void Expect(uint64_t bytes);
  void Feed(std::string_view piece);
  // The numbers found in what was fed so far.
  size_t size() const;
  std::string_view operator[](size_t i) const;  // valid until the next Feed
  std::vector<std::string> Strings() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Appends line and CR LF to the file, creating it when missing. Throws std::system_error
// on an input/output failure.
void AppendLineToFile(const std::string& path, const std::string& line);
// Size in bytes; 0 when the file does not exist. Throws std::system_error when it exists
// but cannot be opened.
std::int64_t FileSizeOf(const std::string& path);

// The last component of path (after its last "/" or "\") up to and including its first
// dot; empty when path has no separator. The programs here carry no ".exe", so a last
// component without a dot is taken whole with a dot appended: "/opt/sms/smsdesk" gives
// "smsdesk." and, with "exe" appended by the caller, "smsdesk.exe".
std::string ExtractBaseNameWithDot(const std::string& path);

// Ends every other running process of the calling user whose executable file is named
// exeName, then the calling process itself (exit code 0) when its own executable has that
// name. A trailing ".exe" of exeName is dropped first, since programs here have none.
// An empty or unknown name ends nothing; processes that cannot be ended are skipped.
void KillProcessByName(const std::string& exeName);
