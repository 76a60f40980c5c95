// The client's text and number routines.
#include "fun_common.h"
#include "fun_common_bytes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "gbk.h"
#include "pcre_regex.h"
#include "process.h"

namespace {

using List = std::vector<std::string>;
namespace fs = std::filesystem;

// UTF-8 source text as GBK bytes.
std::string G(const char* utf8) {
  // A failed conversion is reported as a test failure that names the source text, but whatever
  // `out` holds is still returned, so the calling case also runs on and fails on its own
  // comparison.
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// Returns the empty string when n is zero or negative. Repeat(G("短"), 70) gives the 140 bytes of
// seventy double-byte characters.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// A GBK character whose trail byte is "|", one whose trail is "[" and one whose trail is "]".
const std::string kTrailBar = "\x81\x7C";
// 0x81 is a GBK lead byte, so the 0x5B ('[') or 0x5D (']') after it is the second half of one
// character. A routine that steps character by character must not read it as a bracket.
const std::string kTrailOpen = "\x81\x5B";
const std::string kTrailClose = "\x81\x5D";

// One row shape serves every split table. In the SplitByRegex table, `delimiter` holds a pattern
// rather than literal text.
struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiter;
  List expected;
};

// Every delimiter ends a piece, so text that ends in one yields a trailing empty piece. Empty text
// yields no pieces at all, and an empty delimiter never matches, so the text comes back whole.
TEST(SplitByDelimiter, Table) {
  const SplitCase cases[] = {
      {"reply ending in the delimiter", "3|1200|", "|", {"3", "1200", ""}},
      {"empty text", "", "|", {}},
      {"no delimiter", "error", "|", {"error"}},
      {"empty pieces kept", "||", "|", {"", "", ""}},
      {"empty delimiter never occurs", "a|b", "", {"a|b"}},
      {"several-byte delimiter", "r1[$$]r2[$$]", "[$$]", {"r1", "r2", ""}},
      {"trail byte is not a delimiter", "x" + kTrailBar + "|y", "|", {"x" + kTrailBar, "y"}},
      {"GBK pieces", G("张三|李四"), "|", {G("张三"), G("李四")}},
  };
  // Each row's name goes into the failure message, so a failing row can be told apart from the
  // others in one run.
  for (const SplitCase& c : cases) EXPECT_EQ(SplitByDelimiter(c.text, c.delimiter), c.expected) << c.name;
}

// Pieces that are blank, or that repeat an earlier entry, are dropped, except the last piece. A
// repeated last piece comes back empty, and a blank last piece comes back unchanged. For
// "a\r\nb\r\na" split at "\r", the pieces are "a", "\nb" and "\na". The last one compares as "a"
// once its line break is removed, so it becomes "".
TEST(SplitUniqueNonEmpty, Table) {
  const SplitCase cases[] = {
      // The later "a" repeats an earlier entry, so the last piece comes back empty.
      {"repeat in the last piece", "a\r\nb\r\na", "\r", {"a", "\nb", ""}},
      // An entry that holds an earlier one inside it is a different entry and stays whole.
      {"earlier entry inside a later one", "139\r\n13912345678\r\n", "\r\n", {"139", "13912345678", ""}},
      {"later entry inside an earlier one", "13912345678\r\n139\r\n", "\r\n", {"13912345678", "139", ""}},
      {"blank pieces dropped", " \r\n\r\n1\r\n 1 \r\n2", "\r\n", {"1", "2"}},
      {"repeats compare trimmed and without line breaks", "13800000000| 13800000000 |1380000\n0000|x", "|",
       {"13800000000", "x"}},
      {"blank last piece kept unchanged", "a\r\n  ", "\r\n", {"a", "  "}},
      {"empty text", "", "\r\n", {}},
      {"no delimiter", "a", "|", {"a"}},
      {"trail byte is not a delimiter", kTrailBar + "|" + kTrailBar + "|", "|", {kTrailBar, ""}},
  };
  // Strings() turns the returned pieces into a list of strings, so they can be compared with the
  // expected vector.
  for (const SplitCase& c : cases) EXPECT_EQ(SplitUniqueNonEmpty(c.text, c.delimiter).Strings(), c.expected) << c.name;
}

TEST(SplitUniqueNonEmpty, LongListsKeepEveryFirstEntryInOrder) {
  // Short distinct entries, then all of them again and one last new entry.
  std::string text;
  List expected;
  // The first pass writes 20000 distinct entries, "0|" through "19999|", each of which must be
  // kept.
  for (int i = 0; i < 20000; ++i) {
    text += std::to_string(i) + "|";
    expected.push_back(std::to_string(i));
  }
  // The second pass writes every entry again, in reverse order, with a leading space and a
  // trailing CR LF. Each one trims to an earlier entry, so all 20000 are dropped. "new" is then
  // kept, and "x" is the last piece.
  for (int i = 19999; i >= 0; --i) text += " " + std::to_string(i) + "\r\n|";
  text += "new|x";
  expected.push_back("new");
  expected.push_back("x");
  EXPECT_EQ(SplitUniqueNonEmpty(text, "|").Strings(), expected);

  std::string numbers;
  List found;
  for (int i = 0; i < 5000; ++i) {
    // "139" followed by 10000000+i always makes eleven digits, for example 13910000000 when i is
    // 0.
    std::string n = "139" + std::to_string(10000000 + i);
    // Each number is written twice, separated by a full-width comma. Extraction must list it once,
    // in the order of first appearance.
    numbers += n + G("，") + n + "\r\n";
    found.push_back(n);
  }
  EXPECT_EQ(ExtractMobileNumbers(numbers), found);
}

TEST(SplitUniqueNonEmpty, EntriesCompareWhereTheyCannotBeReadInPlace) {
  const SplitCase cases[] = {
      // "a$" ends in the start of "$$": the kept "a" is followed by "$$$" yet differs.
      {"entry ends in the delimiter's start", "a$$$$a$ $$", "$$", {"a", "a$ ", ""}},
      // "\x81\r" is one character, so the kept piece is "\x81\rX", not "\x81".
      {"entry ends in a lead byte", "\x81\rX\r\x81 \r", "\r", {"\x81\rX", "\x81 ", ""}},
      {"kept entry had a line break inside", "1\n3|13", "|", {"1\n3", ""}},
      {"new entry had a line break inside", "13|1\n3|x", "|", {"13", "x"}},
      {"blanks around the kept entry", " 13 \r\n13\r\n", "\r\n", {" 13 ", ""}},
  };
  // Each row runs through both the narrow routine and the wide one, with the wide one's third
  // argument set.
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitUniqueNonEmpty(c.text, c.delimiter).Strings(), c.expected) << c.name;
    // Every entry hashed alike, so that each is compared with all those kept before it.
    EXPECT_EQ(funcommon::SplitUniqueNonEmptyWide(c.text, c.delimiter, true).Strings(), c.expected) << c.name;
  }
}

TEST(SplitUniqueNonEmpty, PiecesAreViewsIntoTheText) {
  // Pieces " a " and " a" trim to the same entry, so the second is dropped and the kept piece
  // keeps its blanks.
  const std::string text = " a |b| a|c";
  const TextPieces pieces = SplitUniqueNonEmpty(text, "|");
  ASSERT_EQ(pieces.Strings(), (List{" a ", "b", "c"}));
  // Each kept piece must point inside `text`'s own buffer. The pieces therefore depend on `text`
  // staying alive and unchanged.
  for (std::string_view piece : pieces) {
    EXPECT_GE(piece.data(), text.data());
    EXPECT_LE(piece.data() + piece.size(), text.data() + text.size());
  }
  // back() returns the last kept piece, here the final one, "c".
  EXPECT_EQ(pieces.back(), "c");
}

// Unlike SplitByDelimiter, empty text yields one empty piece here. A pattern that does not compile
// leaves the text as a single piece.
TEST(SplitByRegex, Table) {
  const SplitCase cases[] = {
      {"empty text gives one empty piece", "", "\\[\\$\\$\\]", {""}},
      {"records", "r1[$$]r2[$$]", "\\[\\$\\$\\]", {"r1", "r2", ""}},
      {"fields with an empty one", "1[**]2[**][**]3", "\\[\\*\\*\\]", {"1", "2", "", "3"}},
      {"no match", "abc", "\\[\\*\\*\\]", {"abc"}},
      {"bad pattern keeps the text whole", "a(b", "(", {"a(b"}},
      {"trail byte never opens a match", "x" + kTrailOpen + "$$]y", "\\[\\$\\$\\]", {"x" + kTrailOpen + "$$]y"}},
      {"GBK fields", G("你好[**]世界"), "\\[\\*\\*\\]", {G("你好"), G("世界")}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitByRegex(c.text, c.delimiter), c.expected) << c.name;
}

TEST(StripRoutines, LineBreaksAndBrackets) {
  EXPECT_EQ(StripLineBreaks("a\r\nb\rc\n"), "abc");
  EXPECT_EQ(StripLineBreaks(G("中\r\n文")), G("中文"));
  EXPECT_EQ(StripBrackets(G("[张三]")), G("张三"));
  // Every '[' and ']' byte is removed whether or not it is paired, so "a[b]c][" becomes "abc".
  EXPECT_EQ(StripBrackets("a[b]c]["), "abc");
  // Trail bytes 0x5B and 0x5D belong to their characters and stay.
  EXPECT_EQ(StripBrackets("[" + kTrailOpen + "]" + kTrailClose + "]"), kTrailOpen + kTrailClose);
}

// TextCharCount leaves out CR and LF, while the hint counts them. For "中\r\n文abc", the count is
// 1+1+3 = 5 and the hint is 1+2+1+3 = 7. A stray byte such as 0x80 counts as one character.
TEST(CharCounting, CharCountAndLengthHint) {
  struct Case {
    std::string text;
    int count;
    const char* hint;
  } cases[] = {
      {"a\r\nb", 2, "当前长度为4字"},
      {"", 0, "当前长度为0字"},
      {G("中文"), 2, "当前长度为2字"},
      {G("中\r\n文abc"), 5, "当前长度为7字"},
      {"\x80", 1, "当前长度为1字"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextCharCount(c.text), c.count) << c.hint;
    // The hint is returned in GBK, so the UTF-8 literal is converted before the comparison. The
    // line above streams the raw literal only as a message.
    EXPECT_EQ(FormatLengthHint(c.text), G(c.hint));
  }
}

// The limit is 70 characters after outer blanks and controls are trimmed and line breaks are left
// out. So 35+35 with a CR LF between them fits, while 71 characters never fit, with or without a
// trailing CR LF.
TEST(FitsOneSms, SeventyFitsSeventyOneDoesNot) {
  const std::string han = G("短");
  struct Case {
    std::string text;
    bool fits;
    const char* name;
  } cases[] = {
      {Repeat(han, 70) + "\r\n", true, "70 GBK characters and CR LF"},
      {Repeat(han, 71), false, "71 GBK characters"},
      {Repeat(han, 71) + "\r\n", false, "71 GBK characters and CR LF"},
      {Repeat(han, 35) + "\r\n" + Repeat(han, 35), true, "line break inside"},
      {"  " + Repeat(han, 70) + " \t", true, "spaces and controls trimmed"},
      {Repeat("a", 70), true, "70 ASCII"},
      {Repeat("a", 71), false, "71 ASCII"},
      {"", true, "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitsOneSms(c.text), c.fits) << c.name;
}

// A count of zero or less, or empty text, yields no pieces. An exact multiple ends with an empty
// piece. Line breaks are not counted. For "ab\r\ncde" at 2, the CR LF after "b" opens the next
// piece, giving "ab", "\r\ncd" and "e".
TEST(SplitByCharCount, Table) {
  const std::string han = G("字");
  struct Case {
    std::string text;
    int count;
    List expected;
    const char* name;
  } cases[] = {
      {Repeat(han, 130), 65, {Repeat(han, 65), Repeat(han, 65), ""}, "exact multiple ends with an empty piece"},
      {Repeat(han, 64), 65, {Repeat(han, 64)}, "shorter text is one piece"},
      {"", 65, {}, "empty text"},
      {"abc", 0, {}, "count 0"},
      {"abc", -3, {}, "negative count"},
      {"ab" + G("中文"), 3, {"ab" + G("中"), G("文")}, "double-byte character stays whole"},
      {G("中文中"), 1, {G("中"), G("文"), G("中"), ""}, "one character each"},
      {"ab\r\ncde", 2, {"ab", "\r\ncd", "e"}, "line breaks after the last character start the next piece"},
      {"a\r\nbc", 2, {"a\r\nb", "c"}, "line breaks inside a piece stay in it"},
      {"abcd\r\n", 2, {"ab", "cd", "\r\n"}, "trailing line breaks form the last piece"},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitByCharCount(c.text, c.count), c.expected) << c.name;
}

TEST(SplitByCharCount, PiecesJoinToTheTextAndEndOnCharacters) {
  std::string text;
  // Unit i is "汉" when i is a multiple of 3, otherwise CR LF when i is a multiple of 7, otherwise
  // "x". This mixes single-byte, double-byte and uncounted units.
  for (int i = 0; i < 200; ++i) text += (i % 3 == 0) ? G("汉") : (i % 7 == 0 ? std::string("\r\n") : "x");
  for (int n : {1, 2, 5, 65, 67, 70}) {
    List pieces = SplitByCharCount(text, n);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      joined += pieces[i];
      // Every piece but the last must hold exactly n characters. The last piece may be shorter, or
      // empty on an exact multiple.
      if (i + 1 < pieces.size()) {
        EXPECT_EQ(TextCharCount(pieces[i]), n) << "n=" << n << " piece " << i;
      }
      // Every piece decodes cleanly: no byte pair was cut.
      EXPECT_FALSE(gbk::ToUnicode(pieces[i]).contains(QChar(0xFFFD))) << "n=" << n << " piece " << i;
    }
    // The pieces joined in order must rebuild the text byte for byte, so no byte was lost, doubled
    // or moved.
    EXPECT_EQ(joined, text) << "n=" << n;
  }
}

TEST(NumberPatterns, DigitStrings) {
  const std::pair<std::string, bool> cases[] = {
      {"0", true},          {"123456789012", true}, {"", false},    {"1234567890123", false},
      {"12a4", false},      {" 12", false},         {"12\n", true},  // $ also before a final newline
      {"\xA3\xB1", false},  // full-width digit one
  };
  // Accepts one to twelve ASCII digits and nothing else.
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsDigitString(text), ok) << text;
}

// 140 and 147 are accepted, and so is a comma in the third place, while 143, 154, 181 and 129 are
// refused. A single trailing CR LF is allowed, but two newlines or a leading blank are not.
TEST(NumberPatterns, MobileNumbers) {
  const std::pair<std::string, bool> cases[] = {
      {"13912345678", true},   {"1391234567", false},     {"139123456789", false}, {"14312345678", false},
      {"14012345678", true},   {"14712345678", true},     {"14,12345678", true},   {"15412345678", false},
      {"15912345678", true},   {"18112345678", false},    {"18912345678", true},   {"12912345678", false},
      {"13912345678\r\n", true}, {"13912345678\n\n", false}, {" 13912345678", false}, {"1391234567a", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsMobileNumber(text), ok) << text;
}

// A segment is exactly seven characters, so six or eight characters match no carrier. A comma in
// the third place matches as a digit would, so "13,0000" falls to Unicom, and 183 falls to none.
TEST(NumberPatterns, CarrierSegments) {
  struct Case {
    const char* text;
    bool mobile, unicom, telecom;
  } cases[] = {
      {"1340000", true, false, false},  {"1390000", true, false, false},  {"1470000", true, false, false},
      {"1540000", true, false, false},  {"1880000", true, false, false},  {"1300000", false, true, false},
      {"1320000", false, true, false},  {"1560000", false, true, false},  {"1860000", false, true, false},
      {"1330000", false, false, true},  {"1530000", false, false, true},  {"1800000", false, false, true},
      {"1890000", false, false, true},  {"13,0000", false, true, false},  {"1830000", false, false, false},
      {"134000", false, false, false},  {"13400000", false, false, false}, {"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsChinaMobileSegment(c.text), c.mobile) << c.text;
    EXPECT_EQ(IsChinaUnicomSegment(c.text), c.unicom) << c.text;
    EXPECT_EQ(IsChinaTelecomSegment(c.text), c.telecom) << c.text;
  }
}

// Extraction accepts 143 even though IsMobileNumber refuses it. Matches do not overlap: in
// "1139123456783812345678", the match at index 1 ends at 12, and the ten digits left are too few
// for another.
TEST(ExtractMobileNumbers, Table) {
  struct Case {
    std::string text;
    List expected;
    const char* name;
  } cases[] = {
      {"a13912345678b13912345678c13812345678", {"13912345678", "13812345678"}, "repeat listed once, in order"},
      {"14312345678", {"14312345678"}, "143 is found though not a valid number"},
      {"1391234567813812345678", {"13912345678", "13812345678"}, "a run of digits taken 11 at a time"},
      {"1139123456783812345678", {"13912345678"}, "no number forms across a removed one"},
      {G("号码：13912345678，") + "\r\n" + G("另一个15012345678。"), {"13912345678", "15012345678"}, "GBK around"},
      {"1391234567", {}, "too short"},
      {"", {}, "empty"},
      {"1391234\r\n5678", {}, "a line break breaks a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractMobileNumbers(c.text), c.expected) << c.name;
}

// Plain forms of the de-duplicating split and the extraction, to hold the fast ones to.
std::string TrimmedEntry(const std::string& piece) {
  // Removes every CR and LF wherever it stands, then trims bytes up to 0x20 at both ends. "
  // 1380000\n0000 " becomes "13800000000".
  std::string s;
  for (char c : piece)
    if (c != '\r' && c != '\n') s += c;
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

List PlainSplitUnique(const std::string& text, const std::string& delimiter) {
  List out;
  // Empty text yields an empty list, as the tables expect.
  if (text.empty()) return out;
  std::set<std::string> seen;
  // Steps by gbk::CharLen, so the delimiter is tried only where a character starts, and a trail
  // byte never begins a match. An empty delimiter is never found.
  auto find = [&](size_t from) {
    for (size_t i = from; !delimiter.empty() && i + delimiter.size() <= text.size(); i += gbk::CharLen(text, i))
      if (text.compare(i, delimiter.size(), delimiter) == 0) return i;
    return std::string::npos;
  };
  size_t pos = 0;
  for (size_t at; (at = find(pos)) != std::string::npos; pos = at + delimiter.size()) {
    const std::string piece = text.substr(pos, at - pos), entry = TrimmedEntry(piece);
    // A piece is kept verbatim, untrimmed, only when its trimmed entry is non-empty and not yet in
    // `seen`.
    if (!entry.empty() && seen.insert(entry).second) out.push_back(piece);
  }
  const std::string last = text.substr(pos), entry = TrimmedEntry(last);
  // The last piece is always appended. It is emptied if it repeats an earlier entry, and otherwise
  // kept as it is, even when blank.
  out.push_back(!entry.empty() && seen.count(entry) ? "" : last);
  return out;
}

List PlainExtract(const std::string& text) {
  // Commas inside the brackets are literal members of each class, so "14," followed by eight
  // digits also matches. The static regex is compiled once for all calls.
  static const rx::Regex re("1(3[0-9]|4[3,7]|5[0,1,2,3,5,6,7,8,9]|8[0,2,3,5,6,7,8,9])\\d{8}");
  List out;
  std::set<std::string> seen;
  rx::Match m;
  // Each search starts at the previous match's end, so matches never overlap. `seen` keeps only a
  // number's first occurrence.
  for (size_t pos = 0; re.Search(text, pos, &m); pos = m.end) {
    std::string number = text.substr(m.start, m.end - m.start);
    if (seen.insert(number).second) out.push_back(number);
  }
  return out;
}

// Texts built from pieces that meet the edge cases often: repeats, numbers inside longer
// runs, commas in the third place, GBK characters whose trail byte is a delimiter.
class TextMaker {
 public:
  // A fixed seed makes every run generate the same texts, so a failure shown by its printed text
  // can be reproduced.
  explicit TextMaker(unsigned seed) : rng_(seed) {}
  // n must be non-zero. Every pool holds at least nine entries, so the pool draw is never empty.
  size_t Below(size_t n) { return rng_() % n; }
  std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + Below(10));
    return s;
  }
  std::string NumberLike() {
    static const char* const kHeads[] = {"13", "14", "15", "18", "12", "1", "11", "143", "147", "14,", "15,", "1x"};
    std::string s = kHeads[Below(sizeof kHeads / sizeof *kHeads)];
    // One time in three the head gets 0 to 13 random digits. Otherwise it is padded to eleven
    // characters, for example "143" plus eight digits.
    return s + Digits(Below(3) == 0 ? Below(14) : 11 - s.size());
  }
  std::string Piece(const std::vector<std::string>& pool) {
    // Eleven outcomes: cases 0 to 8, while 9 and 10 both fall to the pool, so about two pieces in
    // eleven repeat pool entries.
    switch (Below(11)) {
      case 0: return "\xD5\xC5\xC8\xFD";
      // Lead bytes are followed by the delimiter bytes "|" and "\r", which must not split the text
      // there.
      case 1: return "\x81|\x81\r";
      case 2: return " ";
      case 3: return Below(2) ? "\r\n" : (Below(2) ? "\r" : "\n");
      case 4: return ",";
      case 5: return Digits(Below(20));
      case 6: return NumberLike();
      case 7: return Below(2) ? "[$" : "$";  // starts of the delimiters "[$$]" and "$$"
      case 8: return "\x81 ";                // a lead byte, then a blank
      default: return pool[Below(pool.size())];
    }
  }
  std::string Text(const std::vector<std::string>& pool, size_t pieces, const std::string& delimiter) {
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
      s += Piece(pool);
      // Adds the delimiter after about one piece in three. An empty delimiter adds nothing.
      if (!delimiter.empty() && Below(3) == 0) s += delimiter;
    }
    return s;
  }
  std::vector<std::string> Pool(size_t n) {
    // The fixed entries come first, covering an entry inside a longer one, blanks around a number
    // and a line break inside a number. Random entries then fill the pool up to n.
    std::vector<std::string> pool = {"139", "0139", "13912345678", " 13912345678 ", "1391234\r\n5678",
                                     "123456789012345678", "1234567890123456789", "0", "00"};
    while (pool.size() < n) pool.push_back(Below(2) ? NumberLike() : "\xC0\xEE" + Digits(Below(4)));
    return pool;
  }

 private:
  std::mt19937 rng_;
};

TEST(TextRoutines, AgreeWithPlainFormsOnGeneratedTexts) {
  TextMaker make(7);
  // The eight delimiters include an empty one and a two-byte one. Each round uses the next in
  // turn.
  const std::string delimiters[] = {"\r\n", "\r", "\n", "|", "[$$]", "\xA3\xAC", "", "$$"};
  for (int round = 0; round < 4000; ++round) {
    const std::vector<std::string> pool = make.Pool(12);
    const std::string& delimiter = delimiters[round % 8];
    // Below(40) can return zero, so some rounds split empty text.
    const std::string text = make.Text(pool, make.Below(40), delimiter);
    const List plain = PlainSplitUnique(text, delimiter);
    // The first disagreement stops the test and prints the text and delimiter with their bytes
    // escaped.
    ASSERT_EQ(SplitUniqueNonEmpty(text, delimiter).Strings(), plain)
        << testing::PrintToString(text) << " at " << testing::PrintToString(delimiter);
    // The wide routine is held to the same result both without and with its third argument set.
    ASSERT_EQ(funcommon::SplitUniqueNonEmptyWide(text, delimiter).Strings(), plain)
        << testing::PrintToString(text) << " at " << testing::PrintToString(delimiter);
    ASSERT_EQ(funcommon::SplitUniqueNonEmptyWide(text, delimiter, true).Strings(), plain)
        << testing::PrintToString(text) << " at " << testing::PrintToString(delimiter);
    ASSERT_EQ(ExtractMobileNumbers(text), PlainExtract(text)) << testing::PrintToString(text);
  }
  // Long texts, so that the sets grow many times over and repeats come from far back.
  for (int round = 0; round < 3; ++round) {
    // Pools of 20000 entries and 150000 pieces make repeats reach back across much of the text.
    const std::vector<std::string> pool = make.Pool(20000);
    // The last round splits at "|", and the others at CR LF.
    const std::string text = make.Text(pool, 150000, round == 2 ? "|" : "\r\n");
    const char* delimiter = round == 2 ? "|" : "\r\n";
    const List plain = PlainSplitUnique(text, delimiter);
    EXPECT_EQ(SplitUniqueNonEmpty(text, delimiter).Strings(), plain);
    EXPECT_EQ(funcommon::SplitUniqueNonEmptyWide(text, delimiter).Strings(), plain);
    EXPECT_EQ(ExtractMobileNumbers(text), PlainExtract(text));
  }
}

class FunCommonFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent runs of this test from sharing a directory.
    // TearDown removes it with everything in it.
    dir_ = fs::temp_directory_path() / ("fun_common_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    // Reading in binary mode keeps CR LF pairs exactly as written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(FunCommonFiles, AppendLineCreatesAndAppendsWithCrLf) {
  const std::string p = Path("phrase.txt");
  AppendLineToFile(p, G("你好"));
  AppendLineToFile(p, "");
  AppendLineToFile(p, "b");
  // The file is created on the first call, and each line is followed by CR LF, so an empty line
  // adds CR LF alone.
  EXPECT_EQ(Read(p), G("你好") + "\r\n\r\nb\r\n");
}

TEST_F(FunCommonFiles, AppendLineFailurePassedOn) {
  // A missing parent directory, or a path that is itself a directory, surfaces as
  // std::system_error.
  EXPECT_THROW(AppendLineToFile(Path("missing/phrase.txt"), "x"), std::system_error);
  EXPECT_THROW(AppendLineToFile(dir_.string(), "x"), std::system_error);
}

TEST_F(FunCommonFiles, FileSize) {
  EXPECT_EQ(FileSizeOf(Path("none")), 0);
  // A missing path and a directory both report 0, the same as an empty file.
  EXPECT_EQ(FileSizeOf(dir_.string()), 0);
  std::ofstream(Path("empty"), std::ios::binary);
  EXPECT_EQ(FileSizeOf(Path("empty")), 0);
  {
    std::ofstream f(Path("five"), std::ios::binary);
    // The literal is split so that "\0" is not read together with "45" as one octal escape. The
    // five bytes include a zero byte, so the size counts bytes rather than C-string length.
    f.write("12\0" "45", 5);
  }
  EXPECT_EQ(FileSizeOf(Path("five")), 5);
}

TEST(ExtractBaseNameWithDot, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Program Files\\sms\\smsdesk.exe", "smsdesk."},
      {"/opt/sms/smsdesk", "smsdesk."},  // programs here carry no extension
      {"/opt/sms.d/Aptrove", "Aptrove."},
      {"/opt/x/a.b.c", "a."},
      {"smsdesk.exe", ""},
      {"", ""},
      {"/opt/sms/", ""},
  };
  // The result is the last path component up to its first dot, plus the dot. Both slash kinds
  // separate, and dots in directory names are ignored. A bare file name or a trailing separator
  // yields "".
  for (const auto& [path, expected] : cases) EXPECT_EQ(ExtractBaseNameWithDot(path), expected) << path;
}

bool Alive(pid_t pid) {
  fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
  std::error_code ec;
  // The error_code overloads make a vanished process read as not alive instead of throwing.
  return fs::exists(exe, ec) && !fs::read_symlink(exe, ec).empty();
}

bool GoneSoon(pid_t pid) {
  // Polls up to 200 times at 10 ms, about two seconds, then checks once more.
  for (int i = 0; i < 200 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !Alive(pid);
}

TEST(KillProcessByName, EndsOnlyThisInstallationsProcessesOfThatExecutable) {
  // This test program's folder stands for the installation; another folder for another one.
  const std::string own = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string elsewhere = fs::temp_directory_path() / ("kpbn_" + std::to_string(getpid()));
  fs::create_directories(elsewhere);
  // The process id in the name keeps any other process's executable from sharing it.
  const std::string name = "fcsleep" + std::to_string(getpid());
  const std::string exe = own + "/" + name;
  const std::string other = exe + "x";
  const std::string sameNameElsewhere = elsewhere + "/" + name;
  // Three copies of sleep: the target, a name one letter longer and the same name in another
  // folder. Only the first may be ended.
  for (const std::string& f : {exe, other, sameNameElsewhere})
    fs::copy_file("/bin/sleep", f, fs::copy_options::overwrite_existing);
  pid_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(proc::Start({exe, "30"}, nullptr, &a));
  ASSERT_TRUE(proc::Start({other, "30"}, nullptr, &b));
  ASSERT_TRUE(proc::Start({sameNameElsewhere, "30"}, nullptr, &c));
  // Waits up to about two seconds for all three processes to appear before any kill is tried.
  for (int i = 0; i < 200 && !(Alive(a) && Alive(b) && Alive(c)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Empty and wrong names end nothing.
  for (const std::string& wrong : {std::string(), std::string(".exe"), name.substr(0, name.size() - 1), exe,
                                   ExtractBaseNameWithDot(exe)})
    KillProcessByName(wrong);
  // Gives a wrongful kill time to take effect before checking that both processes survive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Alive(a));
  EXPECT_TRUE(Alive(b));

  // The callers' form: base name with dot plus "exe".
  KillProcessByName(ExtractBaseNameWithDot(exe) + "exe");
  // ExtractBaseNameWithDot(exe) plus "exe" names the extensionless copy in this folder, so only
  // `a` ends.
  EXPECT_TRUE(GoneSoon(a));
  EXPECT_TRUE(Alive(b));
  EXPECT_TRUE(Alive(c)) << "the same name in another installation is left alone";
  for (pid_t p : {b, c}) {
    // These two were left running by design, so they are killed directly to end the test cleanly.
    kill(p, SIGKILL);
    EXPECT_TRUE(GoneSoon(p));
  }
  for (const std::string& f : {exe, other}) fs::remove(f);
  fs::remove_all(elsewhere);
}

}  // namespace
