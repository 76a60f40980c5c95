#pragma once
// Text-file imports: a text file read whole as GBK text (a UTF-8 one converted) and the
// candidates the text import and the text extraction take from it. Needs no Qt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "fun_common.h"

enum class ImportSource {
  TextLines,    // every line of a text file
  TextNumbers,  // the mobile numbers found in a text file
  Spreadsheet,  // the mobile numbers in the cells of a workbook's first sheet
  Clipboard,    // the mobile numbers found in the clipboard's text
};

// Text files larger than this are not read.
constexpr int64_t kImportFileCap = 128ll << 20;

// How a text file was read.
enum class TextStatus {
  Ok,
  Unreadable,  // missing, not a regular file, a read error
  TooLarge,    // larger than kImportFileCap
  Unheld,      // UTF-8 text with a character that GBK cannot hold
  BadUtf8,     // begins with the UTF-8 byte-order mark but is not UTF-8 text
  BadUtf16,    // begins with a UTF-16 byte-order mark but is not UTF-16 text
  NotText,     // a line that is neither UTF-8 nor GBK
};
struct TextRead {
  TextStatus status = TextStatus::Unreadable;
  bool fromUtf8 = false;   // the file, or some of its lines, was UTF-8 and converted
  bool fromUtf16 = false;  // the file was UTF-16 and converted
  char32_t codePoint = 0;  // Unheld: the character
  size_t line = 0;         // Unheld, BadUtf8, BadUtf16, NotText: the line it stands on, from 1
};

// A text file's bytes, whole, as GBK text; regular files only. A file that begins with the
// UTF-8 byte-order mark, or whose bytes are UTF-8 with non-ASCII characters and not plainly
// GBK (ordinary GB2312 text whose UTF-8 reading GBK could not hold), is UTF-8: its text is
// converted, and a character GBK cannot hold refuses the file. One that begins with a UTF-16
// mark (either order) is UTF-16 and converted the same way. A plainly GBK file is kept as it
// stands. A file that is not UTF-8 throughout is decided line by line by the same rule: UTF-8
// lines are converted, the others must be GBK, and a line that is neither refuses the file.
// An all-ASCII file is only looked at as it is read.
TextRead ReadImportText(const std::string& path, safefile::FileBytes* text);

// Lone LF bytes become CR, so that LF and CR files split like CR LF files.
void UnifyLineEnds(char* text, size_t size);

// The mobile numbers found in a text, each once, in order of first appearance.
std::vector<std::string> NumberCandidates(std::string_view text);

// The candidates of a text file for the text import or the text extraction. The import reads
// the file through ReadImportText and keeps its text, whose lines the candidates are views
// into: first occurrences in order, blank lines left out (a line end that ends the file
// gives none). The extraction takes digits only, which are the same bytes in GBK and in UTF-8: it
// scans the file piece by piece as it is read, keeping only the numbers, and has nothing to
// convert or refuse for the encoding.
class TextCandidates {
 public:
  size_t size() const { return lines_ ? lineCount_ : numbers_.size(); }
  // Candidate i: a line as it stands in the text, line breaks and spaces included, or a number.
  std::string_view operator[](size_t i) const { return lines_ ? pieces_[i] : numbers_[i]; }
  std::vector<std::string> Strings() const;

 private:
  friend TextRead ReadTextCandidates(const std::string& path, ImportSource source, TextCandidates* out);
  safefile::FileBytes text_;
  bool lines_ = false;
  TextPieces pieces_;
  size_t lineCount_ = 0;
  MobileNumberScan numbers_;
};
// SOURCE is TextLines or TextNumbers.
TextRead ReadTextCandidates(const std::string& path, ImportSource source, TextCandidates* out);
