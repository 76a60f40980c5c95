// Text files read for the imports: UTF-8 told from GBK and converted, characters GBK lacks
// refused, files too large refused before they are read; the extraction fed in pieces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "fun_common.h"
#include "test_support.h"
#include "temp_folder.h"
#include "text_import.h"

namespace {

namespace fs = std::filesystem;

// File writes raw bytes to a file with the given name in the test's own temp folder and returns
// its path.
class TextImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
  }
  std::string File(const std::string& bytes, const char* name = "t.txt") {
    const fs::path p = dir_ / name;
    testsupport::WriteBytes(p, bytes);
    return p.string();
  }
  testsupport::TempFolder tmp_{"text_import_test"};
  // This initializer can use tmp_ because tmp_ is declared first, and members are initialized in
  // declaration order.
  const fs::path dir_ = tmp_.Path();
};

const std::string kBom = "\xEF\xBB\xBF";
// "张三" and "住址" in GBK and in UTF-8.
const std::string kZhangGbk = "\xD5\xC5\xC8\xFD", kZhangUtf8 = "\xE5\xBC\xA0\xE4\xB8\x89";
const std::string kAddressGbk = "\xD7\xA1\xD6\xB7";  // also UTF-8 for two Hebrew signs, which GBK lacks
const std::string kRoadGbk = "\xC2\xB7";             // "路"; also UTF-8 for U+00B7, which GBK holds
const std::string kDotGbk = "\xA1\xA4";              // U+00B7 in GBK

// UTF-16 of ASCII and BMP text, little- or big-endian, with its mark.
std::string Utf16(const std::u16string& text, bool little) {
  // The mark comes first: FF FE for little-endian and FE FF for big-endian. Each unit is then
  // split into its low and high bytes, so 'a' (U+0061) becomes 61 00 or 00 61. A character outside
  // the BMP is two units in a u16string, so its surrogate pair is written one unit at a time.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

TEST_F(TextImport, EncodingTable) {
  // from records which conversion the read should report. Text is compared only when the status is
  // Ok; code point and line are compared only on failure.
  enum From { None, U8, U16 };  // what was converted
  struct Case {
    const char* what;
    std::string bytes;
    TextStatus status;
    From from;
    std::string text;  // the GBK text read (Ok only)
    char32_t codePoint = 0;
    size_t line = 0;
  } cases[] = {
      {"empty", "", TextStatus::Ok, None, ""},
      {"ASCII stays as it is", "13912345678\r\nabc\r\n", TextStatus::Ok, None, "13912345678\r\nabc\r\n"},
      {"GBK stays as it is", kZhangGbk + " 13912345678\r\n", TextStatus::Ok, None, kZhangGbk + " 13912345678\r\n"},
      {"UTF-8 without a mark", kZhangUtf8 + " 13912345678\n", TextStatus::Ok, U8, kZhangGbk + " 13912345678\n"},
      {"UTF-8 with the mark", kBom + kZhangUtf8 + "\r\n", TextStatus::Ok, U8, kZhangGbk + "\r\n"},
      {"the mark before ASCII", kBom + "13912345678", TextStatus::Ok, U8, "13912345678"},
      {"the mark alone", kBom, TextStatus::Ok, U8, ""},
      {"plain GBK whose UTF-8 reading GBK lacks", kAddressGbk + "\r\n", TextStatus::Ok, None, kAddressGbk + "\r\n"},
      {"GBK that is UTF-8 GBK can hold: UTF-8", kRoadGbk, TextStatus::Ok, U8, kDotGbk},
      {"overlong UTF-8 is no UTF-8", "\xC1\xAA\xCD\xA8", TextStatus::Ok, None, "\xC1\xAA\xCD\xA8"},
      {"a character GBK lacks (U+1F600)", "a\r\nb\r\n" + kZhangUtf8 + "\xF0\x9F\x98\x80\r\n", TextStatus::Unheld, None,
       "", 0x1F600, 3},
      {"outside the BMP (U+20000), LF lines", "\n\n\xF0\xA0\x80\x80", TextStatus::Unheld, None, "", 0x20000, 3},
      {"Hebrew with the mark, CR lines", kBom + "x\r\xD7\xA1", TextStatus::Unheld, None, "", 0x5E1, 2},
      {"the mark before no UTF-8", kBom + "ok\r\n" + kZhangGbk, TextStatus::BadUtf8, None, "", 0, 2},
      // Neither all UTF-8 nor all GBK: each line by itself.
      {"GBK and UTF-8 lines", "1\r\n" + kZhangGbk + "\r\n" + kZhangUtf8 + " 13912345678\nx\r" + kZhangUtf8,
       TextStatus::Ok, U8, "1\r\n" + kZhangGbk + "\r\n" + kZhangGbk + " 13912345678\nx\r" + kZhangGbk},
      {"a plainly GBK line stays GBK beside UTF-8", kAddressGbk + "\r\n" + kZhangUtf8 + "\r\n" + kZhangGbk + "\r\n",
       TextStatus::Ok, U8, kAddressGbk + "\r\n" + kZhangGbk + "\r\n" + kZhangGbk + "\r\n"},
      {"a UTF-8 line beside GBK with a character GBK lacks", kZhangGbk + "\r\n\r\n" + kZhangUtf8 + "\xF0\x9F\x98\x80",
       TextStatus::Unheld, None, "", 0x1F600, 3},
      {"a line neither UTF-8 nor GBK", kZhangGbk + "\r\n" + kZhangUtf8 + "\r\nok \xFF 1\r\n", TextStatus::NotText, None,
       "", 0, 3},
      {"bytes neither GBK nor UTF-8", "\x81\x20 1", TextStatus::NotText, None, "", 0, 1},
      {"a GBK lead byte at the end", "ab\n" + kZhangGbk + "\xD5", TextStatus::NotText, None, "", 0, 2},
      // UTF-16 with its mark.
      {"UTF-16LE", Utf16(u"张三 13912345678\r\n·", true), TextStatus::Ok, U16, kZhangGbk + " 13912345678\r\n" + kDotGbk},
      {"UTF-16BE", Utf16(u"1\n张三", false), TextStatus::Ok, U16, "1\n" + kZhangGbk},
      {"UTF-16 mark alone", "\xFF\xFE", TextStatus::Ok, U16, ""},
      {"UTF-16 outside the BMP", Utf16(u"a\r\n\U0001F600", true), TextStatus::Unheld, None, "", 0x1F600, 2},
      {"UTF-16 that GBK lacks", Utf16(u"a\n\n\u05E1", false), TextStatus::Unheld, None, "", 0x5E1, 3},
      {"UTF-16 with a lone surrogate", Utf16(u"a\n", true) + std::string("\x00\xD8", 2) + Utf16(u"b", true).substr(2),
       TextStatus::BadUtf16, None, "", 0, 2},
      {"UTF-16 with an odd byte", Utf16(u"abc", true) + "x", TextStatus::BadUtf16, None, "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    safefile::FileBytes text;
    // Every case goes through a real file on disk, the same way the import reads it.
    const TextRead r = ReadImportText(File(c.bytes), &text);
    // On a wrong status, ASSERT_EQ ends the whole test, not just this case.
    ASSERT_EQ(r.status, c.status);
    if (c.status == TextStatus::Ok) {
      EXPECT_EQ(r.fromUtf8, c.from == U8);
      EXPECT_EQ(r.fromUtf16, c.from == U16);
      EXPECT_EQ(std::string(text.view()), c.text);
    } else {
      EXPECT_EQ(r.codePoint, c.codePoint);
      EXPECT_EQ(r.line, c.line);
    }
  }
}

// truncate grows a one-byte file to one past the cap without writing any data. The reads run with
// only 64 << 20 bytes (64 MiB) of address space to spare, so reading the whole file into memory
// would fail rather than pass.
TEST_F(TextImport, FilesThatAreNotReadAndTheirReasons) {
  // Larger than the cap: told from the size, before anything is read (the file is sparse,
  // and the process could not even hold it).
  const std::string big = (dir_ / "big.txt").string();
  ASSERT_EQ(truncate(File("x", "big.txt").c_str(), kImportFileCap + 1), 0);
  safefile::FileBytes text;
  TextCandidates candidates;
  TextStatus lines, numbers, read;
  testsupport::WithAddressSpaceLeft(64 << 20, [&] {
    lines = ReadTextCandidates(big, ImportSource::TextLines, &candidates).status;
    numbers = ReadTextCandidates(big, ImportSource::TextNumbers, &candidates).status;
    read = ReadImportText(big, &text).status;
    return 0;
  });
  EXPECT_EQ(lines, TextStatus::TooLarge);
  EXPECT_EQ(numbers, TextStatus::TooLarge);
  EXPECT_EQ(read, TextStatus::TooLarge);
  // Exactly the cap is read.
  ASSERT_EQ(truncate(big.c_str(), kImportFileCap), 0);
  EXPECT_EQ(ReadTextCandidates(big, ImportSource::TextNumbers, &candidates).status, TextStatus::Ok);

  const std::string fifo = (dir_ / "pipe.txt").string();
  ASSERT_TRUE(testsupport::MakeFifo(fifo));
  // A missing file, a directory and a FIFO must each give Unreadable and leave no candidates.
  for (const std::string& p : {(dir_ / "none.txt").string(), dir_.string(), fifo}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(ReadTextCandidates(p, ImportSource::TextLines, &candidates).status, TextStatus::Unreadable);
    EXPECT_EQ(ReadTextCandidates(p, ImportSource::TextNumbers, &candidates).status, TextStatus::Unreadable);
    EXPECT_EQ(candidates.size(), 0u);
  }
}

// The same content in GBK, in UTF-8 with the mark, in UTF-16LE and in mixed lines must give the
// same results. The line import drops the repeated line and the blank line, and the number import
// gives each number once.
TEST_F(TextImport, CandidatesOfUtf8AndGbkFilesAlike) {
  const std::string m = "13912345678", n = "15012345678";
  const std::string gbk = kZhangGbk + " " + m + "\r\n" + kZhangGbk + " " + m + "\r\n\r\n" + n + "\r\n";
  const std::string utf8 = kBom + kZhangUtf8 + " " + m + "\n" + kZhangUtf8 + " " + m + "\n\n" + n + "\n";
  const std::string utf16 = Utf16(u"张三 13912345678\r\n张三 13912345678\r\n\r\n15012345678\r\n", true);
  const std::string mixed = kZhangGbk + " " + m + "\r\n" + kZhangUtf8 + " " + m + "\n\n" + n + "\n";
  for (const std::string& bytes : {gbk, utf8, utf16, mixed}) {
    TextCandidates c;
    ASSERT_EQ(ReadTextCandidates(File(bytes), ImportSource::TextLines, &c).status, TextStatus::Ok);
    std::vector<std::string> entries;
    // The inputs end their lines with CRLF or LF, so line breaks are stripped before the entries
    // are compared.
    for (const std::string& s : c.Strings()) entries.push_back(StripLineBreaks(s));
    EXPECT_EQ(entries, (std::vector<std::string>{kZhangGbk + " " + m, n}));
    ASSERT_EQ(ReadTextCandidates(File(bytes), ImportSource::TextNumbers, &c).status, TextStatus::Ok);
    EXPECT_EQ(c.Strings(), (std::vector<std::string>{m, n}));
  }
  // The extraction takes digits only: a character GBK lacks elsewhere in the file is no
  // reason to refuse its numbers, while the line import refuses the file.
  TextCandidates c;
  // The first line holds a character GBK lacks. The line import refuses the whole file, while the
  // number extraction still finds both numbers.
  const std::string emoji = File(m + " \xF0\x9F\x98\x80\n" + n + "\n");
  EXPECT_EQ(ReadTextCandidates(emoji, ImportSource::TextLines, &c).status, TextStatus::Unheld);
  ASSERT_EQ(ReadTextCandidates(emoji, ImportSource::TextNumbers, &c).status, TextStatus::Ok);
  EXPECT_EQ(c.Strings(), (std::vector<std::string>{m, n}));
}

// Numbers found in a text fed in pieces are those of the whole text, wherever it is cut.
TEST(MobileNumberScan, PiecesGiveWhatTheWholeGives) {
  // A fixed seed makes every run feed the same texts and cuts.
  std::mt19937 rng(7);
  // The pieces join into full numbers, numbers one digit short or one digit long, a number split
  // by a comma, separators and non-ASCII bytes. Cuts therefore often fall where a scanner has to
  // wait for more input before deciding.
  const char* bits[] = {"13912345678", "1391234567", "8", "1", "14,12345678", "\xD5\xC5", "139123456789", " ", "\r\n",
                        "10012345678", "15"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    // Each text is built from 0 to 59 pieces chosen at random.
    const int parts = static_cast<int>(rng() % 60);
    for (int i = 0; i < parts; ++i) text += bits[rng() % (sizeof bits / sizeof *bits)];
    const std::vector<std::string> whole = ExtractMobileNumbers(text);
    MobileNumberScan scan;
    for (size_t at = 0; at < text.size();) {
      // Each piece fed is 0 to 13 bytes long, so Feed is also called with empty views. The loop
      // ends once the pieces cover the whole text.
      const size_t n = std::min(text.size() - at, static_cast<size_t>(rng() % 14));
      scan.Feed(std::string_view(text).substr(at, n));
      at += n;
    }
    // Extraction from the whole text is the reference that the piecewise scan must match exactly,
    // in the same order.
    ASSERT_EQ(scan.Strings(), whole) << text;
  }
}

}  // namespace
