#pragma once
// The password change without windows: the checks of "确定" in their order and the
// decoding of the service's reply. Texts are GBK bytes (messages too).
#include <string>

namespace password {

// The three fields as typed; held is false when one of them has a character GBK
// cannot hold.
struct ChangeInput {
  std::string oldPassword, newPassword, confirmation;
  bool held = true;
};

// ok, or the message to show (caption "提醒").
struct ChangeCheck {
  bool ok = false;
  std::string message;
};
ChangeCheck CheckChange(const ChangeInput& in);

enum class Outcome {
  Stay,     // the message, then the window is enabled again and stays open
  Changed,  // "5": the remembered login is cleared and the user logs in again
};

struct ChangeReply {
  Outcome outcome = Outcome::Stay;
  std::string message;  // GBK
  std::string caption;  // GBK: "提醒", "恭喜" for "5"
};
// A failed request ("error") and a code outside the table show the reply's text (field 1).
ChangeReply DecodeChangeReply(const std::string& reply);

}  // namespace password
