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
  const fs::path dir_ = tmp_.Path();
};

const std::string kBom = "\xEF\xBB\xBF";
// "张三" and "住址" in GBK and in UTF-8.
const std::string kZhangGbk = "\xD5\xC5\xC8\xFD", kZhangUtf8 = "\xE5\xBC\xA0\xE4\xB8\x89";
const std::string kAddressGbk = "\xD7\xA1\xD6\xB7";  // also UTF-8 for two Hebrew signs, which GBK lacks
const std::string kRoadGbk = "\xC2\xB7";             // "路"; also UTF-8 for U+00B7, which GBK holds
const std::string kDotGbk = "\xA1\xA4";              // U+00B7 in GBK

TEST_F(TextImport, EncodingTable) {
  struct Case {
    const char* what;
    std::string bytes;
    TextStatus status;
    bool fromUtf8;
    std::string text;  // the GBK text read (Ok only)
    char32_t codePoint = 0;
    size_t line = 0;
  } cases[] = {
      {"empty", "", TextStatus::Ok, false, ""},
      {"ASCII stays as it is", "13912345678\r\nabc\r\n", TextStatus::Ok, false, "13912345678\r\nabc\r\n"},
      {"GBK stays as it is", kZhangGbk + " 13912345678\r\n", TextStatus::Ok, false, kZhangGbk + " 13912345678\r\n"},
      {"UTF-8 without a mark", kZhangUtf8 + " 13912345678\n", TextStatus::Ok, true, kZhangGbk + " 13912345678\n"},
      {"UTF-8 with the mark", kBom + kZhangUtf8 + "\r\n", TextStatus::Ok, true, kZhangGbk + "\r\n"},
      {"the mark before ASCII", kBom + "13912345678", TextStatus::Ok, true, "13912345678"},
      {"the mark alone", kBom, TextStatus::Ok, true, ""},
      {"plain GBK whose UTF-8 reading GBK lacks", kAddressGbk + "\r\n", TextStatus::Ok, false, kAddressGbk + "\r\n"},
      {"GBK that is UTF-8 GBK can hold: UTF-8", kRoadGbk, TextStatus::Ok, true, kDotGbk},
      {"bytes neither GBK nor UTF-8", "\xFF\xFE\x80 1", TextStatus::Ok, false, "\xFF\xFE\x80 1"},
      {"overlong UTF-8 is no UTF-8", "\xC1\xAA\xCD\xA8", TextStatus::Ok, false, "\xC1\xAA\xCD\xA8"},
      {"a character GBK lacks (U+1F600)", "a\r\nb\r\n" + kZhangUtf8 + "\xF0\x9F\x98\x80\r\n", TextStatus::Unheld, false,
       "", 0x1F600, 3},
      {"outside the BMP (U+20000), LF lines", "\n\n\xF0\xA0\x80\x80", TextStatus::Unheld, false, "", 0x20000, 3},
      {"Hebrew with the mark, CR lines", kBom + "x\r\xD7\xA1", TextStatus::Unheld, false, "", 0x5E1, 2},
      {"the mark before no UTF-8", kBom + "ok\r\n" + kZhangGbk, TextStatus::BadUtf8, false, "", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    safefile::FileBytes text;
    const TextRead r = ReadImportText(File(c.bytes), &text);
    ASSERT_EQ(r.status, c.status);
    if (c.status == TextStatus::Ok) {
      EXPECT_EQ(r.fromUtf8, c.fromUtf8);
      EXPECT_EQ(std::string(text.view()), c.text);
    } else {
      EXPECT_EQ(r.codePoint, c.codePoint);
      EXPECT_EQ(r.line, c.line);
    }
  }
}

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
  for (const std::string& p : {(dir_ / "none.txt").string(), dir_.string(), fifo}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(ReadTextCandidates(p, ImportSource::TextLines, &candidates).status, TextStatus::Unreadable);
    EXPECT_EQ(ReadTextCandidates(p, ImportSource::TextNumbers, &candidates).status, TextStatus::Unreadable);
    EXPECT_EQ(candidates.size(), 0u);
  }
}

TEST_F(TextImport, CandidatesOfUtf8AndGbkFilesAlike) {
  const std::string m = "13912345678", n = "15012345678";
  const std::string gbk = kZhangGbk + " " + m + "\r\n" + kZhangGbk + " " + m + "\r\n\r\n" + n + "\r\n";
  const std::string utf8 = kBom + kZhangUtf8 + " " + m + "\n" + kZhangUtf8 + " " + m + "\n\n" + n + "\n";
  for (const std::string& bytes : {gbk, utf8}) {
    TextCandidates c;
    ASSERT_EQ(ReadTextCandidates(File(bytes), ImportSource::TextLines, &c).status, TextStatus::Ok);
    std::vector<std::string> entries;
    for (const std::string& s : c.Strings()) entries.push_back(StripLineBreaks(s));
    EXPECT_EQ(entries, (std::vector<std::string>{kZhangGbk + " " + m, n}));
    ASSERT_EQ(ReadTextCandidates(File(bytes), ImportSource::TextNumbers, &c).status, TextStatus::Ok);
    EXPECT_EQ(c.Strings(), (std::vector<std::string>{m, n}));
  }
  // The extraction takes digits only: a character GBK lacks elsewhere in the file is no
  // reason to refuse its numbers, while the line import refuses the file.
  TextCandidates c;
  const std::string emoji = File(m + " \xF0\x9F\x98\x80\n" + n + "\n");
  EXPECT_EQ(ReadTextCandidates(emoji, ImportSource::TextLines, &c).status, TextStatus::Unheld);
  ASSERT_EQ(ReadTextCandidates(emoji, ImportSource::TextNumbers, &c).status, TextStatus::Ok);
  EXPECT_EQ(c.Strings(), (std::vector<std::string>{m, n}));
}

// Numbers found in a text fed in pieces are those of the whole text, wherever it is cut.
TEST(MobileNumberScan, PiecesGiveWhatTheWholeGives) {
  std::mt19937 rng(7);
  const char* bits[] = {"13912345678", "1391234567", "8", "1", "14,12345678", "\xD5\xC5", "139123456789", " ", "\r\n",
                        "10012345678", "15"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int parts = static_cast<int>(rng() % 60);
    for (int i = 0; i < parts; ++i) text += bits[rng() % (sizeof bits / sizeof *bits)];
    const std::vector<std::string> whole = ExtractMobileNumbers(text);
    MobileNumberScan scan;
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min(text.size() - at, static_cast<size_t>(rng() % 14));
      scan.Feed(std::string_view(text).substr(at, n));
      at += n;
    }
    ASSERT_EQ(scan.Strings(), whole) << text;
  }
}

}  // namespace
