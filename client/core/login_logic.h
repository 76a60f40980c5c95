#pragma once
// The login window's logic without windows: the login reply decoder, the contact-area
// heights, and the settings the window reads from Company_Info.ini. Texts are GBK.
#include <string>
#include <vector>

class IniStore;

// The error reply every request gives when it fails, and its message.
extern const char kTimeoutMessage[];  // "连接服务器超时，请检查网络！"
// What an empty reply or one without a known code says.
extern const char kNotUnderstoodMessage[];  // "无法识别服务器的应答，请稍后再试！"

// ---- login reply ----
enum class LoginCode {
  Connected,      // "3"
  WrongPassword,  // "1"
  Disabled,       // "2"
  Failed,         // "error": the request failed
  Unknown,        // an empty reply or any other code
};

struct LoginReply {
  LoginCode code = LoginCode::Unknown;
  std::string balance;  // "3": field 1, empty when the reply has none
  std::string message;  // Failed: field 1, or the time-out message when it is empty;
                        // Unknown: the not-understood message
};

LoginReply DecodeLoginReply(const std::string& reply);

// ---- contact lines ----
struct ContactLayout {
  int memoHeight;  // height of the contact memo
  int shrink;      // how much the window and the bottom labels move up
};
ContactLayout ContactLayoutFor(size_t lines);

// The memo's lines: the values in order with an empty line between two of them.
std::vector<std::string> ContactMemoLines(const std::vector<std::string>& values);

// ---- settings read by the login window ----
// "Create_Form_Caption": its first value; false when the section has none.
bool ReadBrandCaption(const IniStore& ini, std::string* caption);
// "Contact": every value in order.
std::vector<std::string> ReadContactLines(const IniStore& ini);

struct LinkSetting {
  bool show = false;  // the key "Url" holds a non-blank value
  std::string url;    // then: the section's first value
};
LinkSetting ReadLinkSetting(const IniStore& ini);

// "Create_Skin": the skin to load (-1 is taken as 0), or -1 when nothing is to be
// loaded (a missing section, a value that is not an integer, a negative value other
// than -1, or a number past the store's skins).
constexpr int kSkinCount = 20;
int ReadSkinSetting(const IniStore& ini);

struct LineSetting {
  bool haveIndex = false;  // false: the first value is missing or not an integer
  int index = -1;          // the item to select (-1 taken as 0); may lie outside the items
  bool haveName = false;   // false: there is no second value
  std::string name;        // the text the line choice shows
};
LineSetting ReadLineSetting(const IniStore& ini);

// ---- links ----
// The address the link label opens: http and https only; a bare host gets "http://".
// Empty when the text is no such address.
std::string LinkTarget(const std::string& text);
