// The regular-expression layer: its fixed settings, groups, replace and split.
#include "pcre_regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using List = std::vector<std::string>;

// A pattern that fails to compile still leaves an object whose every call returns a harmless
// result: Search fails and fills the error text, SearchAll finds nothing, ReplaceAll gives the
// subject back unchanged, and Split gives the whole subject as its one piece.
TEST(Regex, BadPatternIsReportedNotThrown) {
  rx::Regex re("a(b");
  EXPECT_FALSE(re.Ok());
  EXPECT_FALSE(re.Error().empty());
  rx::Match m;
  std::string error;
  EXPECT_FALSE(re.Search("a(b", 0, &m, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(re.SearchAll("ab").empty());
  EXPECT_EQ(re.ReplaceAll("a(b", "x"), "a(b");
  EXPECT_EQ(re.Split("a(b"), List{"a(b"});
}

// Rules a pattern gets with no option: $ allows one final LF, CR LF or CR but not two newlines, ^
// and $ are not per line, case counts, \d is ASCII only, dot excludes a newline, and an empty
// match is no match.
TEST(Regex, FixedSettings) {
  struct Case {
    const char* pattern;
    std::string subject;
    bool matches;
    const char* why;
  } cases[] = {
      {"^abc$", "abc", true, "whole text"},
      {"^abc$", "abc\n", true, "$ before a final LF"},
      {"^abc$", "abc\r\n", true, "$ before a final CR LF"},
      {"^abc$", "abc\r", true, "$ before a final CR"},
      {"^abc$", "abc\n\n", false, "only one final newline"},
      {"^b", "a\nb", false, "^ anchors at the start of the whole text only"},
      {"a$", "a\nb", false, "$ anchors at the end of the whole text only"},
      {"abc", "ABC", false, "case-sensitive"},
      {"^\\d$", "\xA3\xB1", false, "\\d is ASCII digits only"},
      {"^\\d{3}$", "012", true, "\\d digits"},
      {"x*", "abc", false, "an empty match never counts"},
      {"^a.c$", "a\nc", false, "dot stops at a newline"},
  };
  // Each pattern must compile first, with the compile error in the message; why then names the
  // rule a wrong result broke.
  for (const Case& c : cases) {
    rx::Regex re(c.pattern);
    ASSERT_TRUE(re.Ok()) << c.pattern << ": " << re.Error();
    EXPECT_EQ(re.Matches(c.subject), c.matches) << c.why;
  }
}

// In "baaabca", "a*" matches empty at 0, 4, 5 and 7; those are dropped, leaving "aaa" at 1..4 and
// "a" at 6..7.
TEST(Regex, NotEmptyFindsTheNonEmptyMatches) {
  rx::Regex re("a*");
  std::vector<rx::Match> all = re.SearchAll("baaabca");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].start, 1u);
  EXPECT_EQ(all[0].end, 4u);
  EXPECT_EQ(all[1].start, 6u);
}

TEST(Regex, SearchFromOffsetAndGroups) {
  rx::Regex digits("\\d+");
  rx::Match m;
  // From offset 3 the "12" at 1..3 is passed over and "34" at 4..6 is found; offset 7 lies past
  // the 6-byte subject and gives no match.
  ASSERT_TRUE(digits.Search("a12b34", 3, &m));
  EXPECT_EQ(m.Group("a12b34", 0), "34");
  EXPECT_FALSE(digits.Search("a12b34", 7, &m)) << "offset past the end";

  // The received-message record.
  rx::Regex rec("^([\\d][\\s\\S]*?)\\*([\\s\\S]*?)\\^([\\s\\S]*?)$");
  // Groups 1 and 2 are lazy and stop at the first "*" and the first "^" after it; group 3 must
  // reach the end because $ is not per line, so the later "*^" and the CR LF stay inside it.
  const std::string s = "13912345678*2026-01-01 10:00^hello*^\r\nworld";
  ASSERT_TRUE(rec.Search(s, 0, &m));
  EXPECT_EQ(m.Group(s, 1), "13912345678");
  EXPECT_EQ(m.Group(s, 2), "2026-01-01 10:00");
  EXPECT_EQ(m.Group(s, 3), "hello*^\r\nworld");
  EXPECT_EQ(m.Group(s, 4), "") << "no such group";
  EXPECT_FALSE(rec.Matches("x*1^2")) << "must start with a digit";

  rx::Regex alt("(a)|(b)");
  ASSERT_TRUE(alt.Search("b", 0, &m));
  // groups holds only the two capturing groups, not the whole match, so groups[0] is group 1; it
  // took no part in matching "b", so its start is npos and Group gives "".
  ASSERT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0].first, std::string::npos);
  EXPECT_EQ(m.Group("b", 1), "");
  EXPECT_EQ(m.Group("b", 2), "b");
}

// With kAnchored a match must begin exactly at the offset: in "x1399a1501", offset 1 gives "1399"
// at 1..5, offsets 0 and 2 fail, and offset 6 needs all four bytes of "1501" inside the view.
TEST(Regex, AnchoredMatchesOnlyAtTheOffset) {
  const rx::Regex re("1[35]\\d{2}", rx::kAnchored);
  const std::string s = "x1399a1501";
  rx::Match m;
  EXPECT_FALSE(re.Search(s, 0, &m)) << "no match at 0, and none is looked for further on";
  ASSERT_TRUE(re.Search(s, 1, &m));
  EXPECT_EQ(m.start, 1u);
  EXPECT_EQ(m.end, 5u);
  EXPECT_FALSE(re.Search(s, 2, &m));
  EXPECT_TRUE(re.Search(std::string_view(s).substr(0, 10), 6, &m));
  EXPECT_FALSE(re.Search(std::string_view(s).substr(0, 9), 6, &m)) << "the view ends the subject";
  // Anchored SearchAll finds "b" at 0 and 1, then stops at the "a" at 2 instead of skipping to the
  // "b" at 3.
  EXPECT_EQ(rx::Regex("b", rx::kAnchored).SearchAll("bbab").size(), 2u);
}

TEST(Regex, ReplaceAllAndSplit) {
  rx::Regex br("\\[|\\]");
  EXPECT_EQ(br.ReplaceAll("[a][b]c", ""), "abc");
  EXPECT_EQ(rx::Regex("b").ReplaceAll("abcb", "$1\\0"), "a$1\\0c$1\\0") << "replacement is literal";

  // max caps the number of pieces, with the rest left joined in the last one, and 0 means no cap;
  // a separator at either end or two separators in a row give empty pieces.
  struct Case {
    const char* pattern;
    std::string subject;
    size_t max;
    List expected;
  } cases[] = {
      {"\\|", "3|a|b", 2, {"3", "a|b"}},
      {"\\|", "3|a|b", 0, {"3", "a", "b"}},
      {"\\|", "3", 2, {"3"}},
      {"\\|", "", 0, {""}},
      {"\\|", "|", 0, {"", ""}},
      {"\\[\\$\\$\\]", "a[$$][$$]", 0, {"a", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(rx::Regex(c.pattern).Split(c.subject, c.max), c.expected) << c.subject;
}

// With kGbkText a byte after the lead byte 0x81 belongs to that character and cannot start a
// match, so the "[" in "\x81[" and the "]" in "\x81]" stay, while the free-standing brackets go.
TEST(Regex, GbkTextNeverMatchesOnATrailByte) {
  // 0x81 0x5B and 0x81 0x5D are whole characters whose trail bytes are "[" and "]".
  const std::string s = "[\x81\x5B]\x81\x5D" "ab\x81[$$]";
  EXPECT_EQ(rx::Regex("\\[|\\]", rx::kGbkText).ReplaceAll(s, ""), "\x81\x5B\x81\x5D" "ab\x81[$$");
  EXPECT_EQ(rx::Regex("\\[|\\]").ReplaceAll(s, ""), "\x81\x81" "ab\x81$$") << "bytes without the flag";
  // The first "[$$]" begins on a trail byte, so only the second one separates.
  EXPECT_EQ(rx::Regex("\\[\\$\\$\\]", rx::kGbkText).Split("x\x81[$$]y[$$]"), (List{"x\x81[$$]y", ""}));
  rx::Match m;
  // The first "]" is the trail byte of 0x81, so the match is the second one, at 2.
  EXPECT_TRUE(rx::Regex("\\]", rx::kGbkText).Search("\x81]]", 0, &m));
  EXPECT_EQ(m.start, 2u);
}

// One const Regex is shared by four threads that run SearchAll 20 times each; every call must find
// all 500 eleven-digit numbers, such as 13100000000, each held between "x" and "y".
TEST(Regex, OneCompiledPatternServesSeveralThreads) {
  const rx::Regex re("1(3[0-9]|5[0-9])\\d{8}");
  std::string text;
  for (int i = 0; i < 500; ++i) text += "x13" + std::to_string(100000000 + i) + "y";
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k)
        if (re.SearchAll(text).size() != 500) ++wrong;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
