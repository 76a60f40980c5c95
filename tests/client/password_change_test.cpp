// Password change without windows: the checks of "确定" in their order and every reply code.
#include <gtest/gtest.h>

#include <string>

#include "gbk.h"
#include "login_logic.h"
#include "password_change.h"

namespace {

// Same UTF-8 to GBK helper; a failed conversion is a non-fatal expectation.
std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// The order is: empty new password, then a case-sensitive confirmation mismatch, then empty old
// password, then the `held` flag. The first case has both old and new empty yet reports the new
// one, which pins that order.
TEST(PasswordCheck, ChecksInOrder) {
  struct Case {
    const char* what;
    std::string old, neu, confirm;
    bool held;
    const char* message;  // "" passes
  } cases[] = {
      {"new empty comes first", "", "", "x", true, "新密码不能为空！"},
      {"then the confirmation", "", "abc", "abd", true, "两次输入的密码不相同，请重新修改"},
      {"confirmation differing only in case", "old", "Secret", "secret", true, "两次输入的密码不相同，请重新修改"},
      {"then the old password", "", "abc", "abc", true, "原密码不能为空！"},
      {"all given", "old", "abc", "abc", true, ""},
      {"spaces are characters", " ", "a b ", "a b ", true, ""},
      {"a character GBK cannot hold", "old", "abc", "abc", false, "密码含有无法发送的字符，请修改"},
  };
  for (const Case& c : cases) {
    password::ChangeInput in{c.old, c.neu, c.confirm, c.held};
    const password::ChangeCheck r = password::CheckChange(in);
    // A check passes exactly when no message is expected.
    EXPECT_EQ(r.ok, *c.message == '\0') << c.what;
    EXPECT_EQ(r.message, G(c.message)) << c.what;
  }
}

// Replies are "code|text". The code is compared whole, so "15|" is neither 1 nor 5. Only 5
// succeeds, with or without the bar. An error reply or unknown code shows its own text if present,
// otherwise a fixed message.
TEST(PasswordReply, EveryCode) {
  struct Case {
    const char* what;
    std::string reply;
    password::Outcome outcome;
    std::string message;
    const char* caption;
  } cases[] = {
      {"1", "1|", password::Outcome::Stay, G("密码修改失败，原密码输入不正确！"), "提醒"},
      {"2", "2|", password::Outcome::Stay, G("密码修改失败，该帐户被停用"), "提醒"},
      {"3", "3|1234", password::Outcome::Stay, G("余额1234"), "提醒"},
      {"4", "4|", password::Outcome::Stay, G("密码修改失败，新密码输入错误！"), "提醒"},
      {"5", "5|", password::Outcome::Changed, G("密码修改成功,请重新登录服务器"), "恭喜"},
      {"5 without a bar", "5", password::Outcome::Changed, G("密码修改成功,请重新登录服务器"), "恭喜"},
      {"error shows its text", G("error|连接服务器超时，请检查网络！"), password::Outcome::Stay,
       G("连接服务器超时，请检查网络！"), "提醒"},
      {"error without text", "error", password::Outcome::Stay, kTimeoutMessage, "提醒"},
      {"unknown code shows its text", G("9|服务维护中"), password::Outcome::Stay, G("服务维护中"), "提醒"},
      {"unknown reply without text", "<html>", password::Outcome::Stay, kNotUnderstoodMessage, "提醒"},
      {"empty reply", "", password::Outcome::Stay, kNotUnderstoodMessage, "提醒"},
      {"code compared whole", "15|", password::Outcome::Stay, kNotUnderstoodMessage, "提醒"},
  };
  for (const Case& c : cases) {
    const password::ChangeReply r = password::DecodeChangeReply(c.reply);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    // Expected messages are already GBK here (built with `G` or taken from the constants), while
    // captions are converted at the comparison.
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.caption, G(c.caption)) << c.what;
  }
}

}  // namespace
