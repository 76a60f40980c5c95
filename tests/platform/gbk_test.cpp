// GBK conversion and the character-aware search.
#include "gbk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

TEST(Gbk, ConvertsBothWays) {
  struct Case {
    const char* utf8;
    std::string gbk;
  } cases[] = {
      {"中文", "\xD6\xD0\xCE\xC4"},
      {"abc", "abc"},
      {"", ""},
      {"提示|", "\xCC\xE1\xCA\xBE|"},
      {"€", "\x80"},
      {"a\r\nb", "a\r\nb"},
  };
  for (const Case& c : cases) {
    // Starting with "junk" shows that FromUtf8 replaces the output instead of appending to it.
    std::string out = "junk";
    ASSERT_TRUE(gbk::FromUtf8(c.utf8, &out)) << c.utf8;
    EXPECT_EQ(out, c.gbk) << c.utf8;
    EXPECT_EQ(gbk::ToUtf8(c.gbk), c.utf8);
    EXPECT_EQ(gbk::FromUnicodeOrEmpty(QString::fromUtf8(c.utf8)), c.gbk);
    EXPECT_EQ(gbk::ToUnicode(c.gbk), QString::fromUtf8(c.utf8));
  }
}

TEST(Gbk, RefusesWhatGbkCannotHold) {
  const QString emoji = QString::fromUtf8("ok \xF0\x9F\x98\x80");
  std::string out = "junk";
  EXPECT_FALSE(gbk::FromUnicode(emoji, &out));
  // When a conversion fails, the output is left empty rather than half-converted.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(gbk::Representable(emoji));
  EXPECT_EQ(gbk::FromUnicodeOrEmpty(emoji), "");
  EXPECT_TRUE(gbk::Representable(QString::fromUtf8("号码")));
}

TEST(Gbk, BadBytesBecomeReplacementCharacters) {
  const QString r(QChar(0xFFFD));
  // An invalid byte and a lead byte with nothing after it each become one U+FFFD.
  EXPECT_EQ(gbk::ToUnicode("a\xFF" "b"), "a" + r + "b");
  EXPECT_EQ(gbk::ToUnicode("ab\xD6"), "ab" + r) << "lead byte at the end";
  EXPECT_EQ(gbk::ToUnicode("\xD6\xD0\xD6"), QString::fromUtf8("中") + r);
}

TEST(Gbk, CharLen) {
  const std::string s = "a\xD6\xD0\x80\xFF\xD6";
  // Pairs are (offset, length): ASCII is 1 byte, a lead byte with a trail is 2, 0x80 and 0xFF are
  // 1, and a lead byte at the end is 1.
  const std::pair<size_t, size_t> cases[] = {{0, 1}, {1, 2}, {3, 1}, {4, 1}, {5, 1}};
  for (const auto& [at, len] : cases) EXPECT_EQ(gbk::CharLen(s, at), len) << at;
}

TEST(Gbk, FindStepsOverCharactersWhole) {
  struct Case {
    std::string hay, needle;
    size_t from, at;
  } cases[] = {
      {"a|b", "|", 0, 1},
      {"\x81|", "|", 0, std::string::npos},    // "|" is the trail byte
      {"\x81||", "|", 0, 2},
      {"\x81[$$][$$]", "[$$]", 0, 5},
      {"[**]x[**]", "[**]", 1, 5},
      {"abc", "", 0, std::string::npos},
      {"abc", "c", 3, std::string::npos},
      {"\xD6\xD0\xCE\xC4", "\xD0\xCE", 0, std::string::npos},  // across two characters
      {"\xD6\xD0\xCE\xC4", "\xCE\xC4", 0, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(gbk::Find(c.hay, c.needle, c.from), c.at) << c.hay;
}

// The search against a plain walk over the characters, on random bytes where lead bytes,
// trail bytes that look like needles and the ends of the text meet often.
TEST(Gbk, FindAgreesWithACharacterWalk) {
  // The reference search tries every character boundary from `from` onward, stepping by CharLen.
  auto walk = [](const std::string& hay, const std::string& needle, size_t from) {
    for (size_t i = from; !needle.empty() && i + needle.size() <= hay.size(); i += gbk::CharLen(hay, i))
      if (hay.compare(i, needle.size(), needle) == 0) return i;
    return std::string::npos;
  };
  // The alphabet mixes needle-like ASCII bytes, line ends and high bytes, so lead and trail bytes
  // meet needles often.
  const char alphabet[] = {'|', 'a', '[', ']', '\r', '\n', '\x80', '\x81', '\xA3', '\xAC', '\xD6', '\xFE', '\xFF', '@'};
  // A fixed seed makes every failing case reproducible.
  std::mt19937 rng(21);
  auto pick = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % sizeof alphabet];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string hay = pick(rng() % 24);
    const std::string needle = pick(1 + rng() % 3);
    // From the start or from a character boundary inside.
    size_t from = 0;
    // `from` advances by up to three whole characters, so it always lies on a boundary.
    for (size_t steps = rng() % 4; steps > 0 && from < hay.size(); --steps) from += gbk::CharLen(hay, from);
    ASSERT_EQ(gbk::Find(hay, needle, from), walk(hay, needle, from)) << testing::PrintToString(hay) << " "
                                                                     << testing::PrintToString(needle) << " " << from;
  }
}

TEST(Gbk, ConvertsOnSeveralThreadsAtOnce) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        std::string g;
        // Four threads each run 2000 round trips; any failed conversion or mismatch is counted
        // atomically.
        if (!gbk::FromUtf8("号码中文", &g) || gbk::ToUtf8(g) != "号码中文") ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
