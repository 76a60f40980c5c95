/*
 * Checks the three typed password fields in a fixed order and turns the service's "|"-separated
 * reply into a message, a caption and an outcome. Every text shown is built through gbk::Text.
 */
#include "password_change.h"

#include <vector>

#include "fun_common.h"
#include "gbk.h"
#include "login_logic.h"

namespace password {

// The first failing check decides the message: an unsendable character comes before an empty new
// password, then a mismatch, then an empty old password. ok stays false whenever a message is set.
ChangeCheck CheckChange(const ChangeInput& in) {
  ChangeCheck c;
  if (!in.held) {
    c.message = gbk::Text("密码含有无法发送的字符，请修改");
  } else if (in.newPassword.empty()) {
    c.message = gbk::Text("新密码不能为空！");
  } else if (in.newPassword != in.confirmation) {
    c.message = gbk::Text("两次输入的密码不相同，请重新修改");
  } else if (in.oldPassword.empty()) {
    c.message = gbk::Text("原密码不能为空！");
  } else {
    c.ok = true;
  }
  return c;
}

// Field 0 is the code and field 1 the detail, and a missing field reads as empty. Only "5" gives
// Changed. Example: "3|12.5" shows 余额 followed by 12.5, and "error|" shows kTimeoutMessage.
ChangeReply DecodeChangeReply(const std::string& reply) {
  const std::vector<std::string> f = SplitByDelimiter(reply, "|");
  const std::string code = f.empty() ? std::string() : f[0];
  const std::string field1 = f.size() > 1 ? f[1] : std::string();
  ChangeReply r;
  r.caption = gbk::Text("提醒");
  if (code == "1") {
    r.message = gbk::Text("密码修改失败，原密码输入不正确！");
  } else if (code == "2") {
    r.message = gbk::Text("密码修改失败，该帐户被停用");
  } else if (code == "3") {
    r.message = gbk::Text("余额") + field1;
  } else if (code == "4") {
    r.message = gbk::Text("密码修改失败，新密码输入错误！");
  } else if (code == "5") {
    r.outcome = Outcome::Changed;
    r.message = gbk::Text("密码修改成功,请重新登录服务器");
    r.caption = gbk::Text("恭喜");
  } else if (code == "error") {
    r.message = field1.empty() ? std::string(kTimeoutMessage) : field1;
  } else {
    r.message = field1.empty() ? std::string(kNotUnderstoodMessage) : field1;
  }
  return r;
}

}  // namespace password
