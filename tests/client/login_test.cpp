// Login logic without windows: reply decoder, contact heights, settings, link targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gbk.h"
#include "ini_store.h"
#include "login_logic.h"

namespace {

// Converts a UTF-8 literal to the GBK bytes that the decoder and settings readers compare against.
// A failed conversion fails the test and names the literal, but G still returns whatever out
// holds.
std::string G(const char* utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// Lets each case give a whole settings file inline, with its "\r\n" line ends spelled out.
IniStore Ini(const std::string& text) {
  IniStore s;
  s.LoadText(text);
  return s;
}

// The code is the text before the first "|", compared exactly, so " 3|5" and "30|5" fall to
// Unknown. Only code 3 yields a balance, the second field: "3|1234|more" gives "1234". For
// "error", the rest after the first "|" is the message, and a bare "error" gets the time-out text.
TEST(LoginReplyDecoder, Table) {
  const std::string timeout = G("连接服务器超时，请检查网络！");
  const std::string notUnderstood = G("无法识别服务器的应答，请稍后再试！");
  // The expected message keeps both bytes and the "x", so a decoder that split the message at this
  // byte would fail that case.
  const std::string trail = "\x81\x7c";  // a GBK character whose trail byte is "|"
  struct Case {
    std::string reply;
    LoginCode code;
    std::string balance;
    std::string message;
  };
  const Case cases[] = {
      {"3|1234", LoginCode::Connected, "1234", ""},
      {"3|1234|more", LoginCode::Connected, "1234", ""},
      {"3", LoginCode::Connected, "", ""},   // no balance field
      {"3|", LoginCode::Connected, "", ""},
      {"1|", LoginCode::WrongPassword, "", ""},
      {"1", LoginCode::WrongPassword, "", ""},
      {"2|" + G("停用"), LoginCode::Disabled, "", ""},
      {"error|" + timeout, LoginCode::Failed, "", timeout},
      {"error|" + trail + "x", LoginCode::Failed, "", trail + "x"},
      {"error", LoginCode::Failed, "", timeout},
      // Empty or unreadable: the answer was not understood, which is no time-out.
      {"", LoginCode::Unknown, "", notUnderstood},
      {"7|" + G("维护中"), LoginCode::Unknown, "", notUnderstood},
      {"<html>busy</html>", LoginCode::Unknown, "", notUnderstood},
      {" 3|5", LoginCode::Unknown, "", notUnderstood},  // codes are compared exactly
      {"30|5", LoginCode::Unknown, "", notUnderstood},
  };
  // All three fields are checked for every case, so a stray balance or message on another code
  // also fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    LoginReply r = DecodeLoginReply(c.reply);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.balance, c.balance);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(LoginContactArea, HeightsAndLines) {
  // Heights for 0 to 6 lines, and index 7 for 1000 lines. One line gives 15, each further line
  // adds 30, and the height caps at 120 from five lines on. For example, 2 lines give 45 and a
  // shrink of 120 - 45 = 75.
  const int memo[] = {0, 15, 45, 75, 105, 120, 120, 120};
  for (size_t n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    // A very large count stands at index 7 to show the cap holds far past six lines.
    ContactLayout l = ContactLayoutFor(n == 7 ? 1000 : n);
    EXPECT_EQ(l.memoHeight, memo[n]);
    EXPECT_EQ(l.shrink, 120 - memo[n]);
  }
  EXPECT_TRUE(ContactMemoLines({}).empty());
  EXPECT_EQ(ContactMemoLines({"a"}), (std::vector<std::string>{"a"}));
  // A single line passes unchanged, while one empty entry between two lines comes out as three
  // blank lines.
  EXPECT_EQ(ContactMemoLines({"a", "", "c"}),
            (std::vector<std::string>{"a", "", "", "", "c"}));
}

TEST(LoginSettings, CaptionAndContactsByPosition) {
  std::string caption;
  // An absent or empty section reads as false. The section name matches in any case, and the
  // caption is the section's first value whatever its key ("Any").
  EXPECT_FALSE(ReadBrandCaption(Ini(""), &caption));
  EXPECT_FALSE(ReadBrandCaption(Ini("[Create_Form_Caption]\r\n"), &caption));
  ASSERT_TRUE(ReadBrandCaption(Ini("[create_form_caption]\r\nAny=" + G("品牌") + "\r\nB=2\r\n"), &caption));
  EXPECT_EQ(caption, G("品牌"));
  // Values in order whatever their keys; a line without "=" loses its first byte.
  EXPECT_EQ(ReadContactLines(Ini("[Contact]\r\nB=two\r\nA=one = x\r\nXthree\r\n")),
            (std::vector<std::string>{"two", "one = x", "three"}));
  // A missing section gives an empty list rather than a failure.
  EXPECT_TRUE(ReadContactLines(Ini("[Other]\r\nA=1\r\n")).empty());
}

TEST(LoginSettings, WebLink) {
  struct Case {
    const char* ini;
    bool show;
    const char* url;
  };
  // The key "Url", in any case, turns the link on, and a blank value turns it off. The url is the
  // section's first value even when a different key made it shown.
  const Case cases[] = {
      {"", false, ""},
      {"[Contact_Url]\r\nUrl=http://a.example/\r\n", true, "http://a.example/"},
      {"[Contact_Url]\r\nUrl=\r\n", false, ""},
      {"[Contact_Url]\r\nUrl=   \r\n", false, ""},
      {"[Contact_Url]\r\nSite=http://a.example/\r\n", false, ""},  // the key must be "Url"
      // The key decides whether, the first value what.
      {"[Contact_Url]\r\nSite=http://first.example/\r\nURL=http://b.example/\r\n", true,
       "http://first.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    LinkSetting s = ReadLinkSetting(Ini(c.ini));
    EXPECT_EQ(s.show, c.show);
    // The url is only checked when shown, so its value is left open otherwise.
    if (c.show) {
      EXPECT_EQ(s.url, c.url);
    }
  }
}

TEST(LoginSettings, SkinAndLineValues) {
  struct SkinCase {
    const char* ini;
    int skin;
  };
  // The index is the section's first value, read by position. It is accepted from 0 to 19, and -1
  // becomes 0. Anything else, a non-number, or a missing value gives -1, which is why a first
  // value of "blue" gives -1.
  const SkinCase skins[] = {
      {"", -1},
      {"[Create_Skin]\r\n", -1},
      {"[Create_Skin]\r\nSkin_index=-1\r\nSkin_name=\r\n", 0},
      {"[Create_Skin]\r\nSkin_index=0\r\n", 0},
      {"[Create_Skin]\r\nSkin_index=5\r\n", 5},
      {"[Create_Skin]\r\nSkin_index=19\r\n", 19},
      {"[Create_Skin]\r\nSkin_index=20\r\n", -1},
      {"[Create_Skin]\r\nSkin_index=-2\r\n", -1},
      {"[Create_Skin]\r\nSkin_index=3x\r\n", -1},
      {"[Create_Skin]\r\nSkin_name=blue\r\nSkin_index=3\r\n", -1},  // read by position
  };
  for (const SkinCase& c : skins) {
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(ReadSkinSetting(Ini(c.ini)), c.skin);
  }

  struct LineCase {
    const char* ini;
    bool haveIndex;
    int index;
    bool haveName;
    const char* name;
  };
  // As with the skin, -1 becomes 0. An unreadable index also drops the name, so haveName is false
  // even when line_name is present.
  const LineCase lines[] = {
      {"", false, -1, false, ""},
      {"[Create_Line]\r\nline_index=-1\r\nline_name=A\r\n", true, 0, true, "A"},
      {"[Create_Line]\r\nline_index=0\r\nline_name=A\r\n", true, 0, true, "A"},
      {"[Create_Line]\r\nline_index=1\r\nline_name=B\r\n", true, 1, true, "B"},
      {"[Create_Line]\r\nline_index=5\r\nline_name=C\r\n", true, 5, true, "C"},
      {"[Create_Line]\r\nline_index=1\r\n", true, 1, false, ""},
      {"[Create_Line]\r\nline_index=one\r\nline_name=B\r\n", false, -1, false, ""},
  };
  for (const LineCase& c : lines) {
    SCOPED_TRACE(c.ini);
    LineSetting s = ReadLineSetting(Ini(c.ini));
    EXPECT_EQ(s.haveIndex, c.haveIndex);
    EXPECT_EQ(s.index, c.index);
    EXPECT_EQ(s.haveName, c.haveName);
    EXPECT_EQ(s.name, c.name);
  }
}

TEST(LoginLink, OnlyHttpAndHttps) {
  struct Case {
    const char* text;
    const char* target;
  };
  const Case cases[] = {
      {"http://www.example.com/", "http://www.example.com/"},
      {"HTTPS://Example.com/a?b=1", "HTTPS://Example.com/a?b=1"},
      {"www.example.com", "http://www.example.com"},
      {"example.com:8080/x", "http://example.com:8080/x"},
      {"  http://a.example/ \r\n", "http://a.example/"},
      {"", ""},
      {"   ", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"mailto:someone@example.com", ""},
      {"ftp://example.com/", ""},
      {"smb://host/share", ""},
      {"http://", ""},
      {"http://a b.example/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LinkTarget(c.text), c.target);
  }
}

}  // namespace
