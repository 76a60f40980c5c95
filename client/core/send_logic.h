#pragma once
// SMS and MMS submission without widgets: the send checks in their order, the part plan
// of a long text, the number field, the decoding of the service's replies and the MMS
// file checks. Texts are GBK bytes (messages too); paths are the system's (UTF-8).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sending {

constexpr size_t kMaxRecipients = 30000;
constexpr int kPartChars = 65;
constexpr int kReplyMaxChars = 70;
constexpr int kMaxTitleChars = 30;
constexpr std::int64_t kMaxMmsBytes = 51200;

// Every entry in order, each followed by "*" when the verification box is on and the
// entry equals verifyText exactly, else by "|".
std::string NumberField(const std::vector<std::string>& entries, bool verifyOn,
                        const std::string& verifyText);

// What an SMS send posts: one content, or the numbered parts "（i/n）" + 65 characters.
// Line breaks never reach the service. A text whose count is an exact multiple of 65
// has no empty last part.
struct SmsPlan {
  bool parts = false;
  std::vector<std::string> contents;
};
SmsPlan PlanSms(const std::string& text);

// What the user confirmed at the send button; the timer sends exactly this.
struct SmsJob {
  std::vector<std::string> contents;
  bool verifyOn = false;
  std::string verifyText;  // as typed
};

enum class Step {
  Refuse,    // show message (and clear the verification field when clearVerify)
  Send,      // show the sending window and arm the timer
  AskParts,  // ask the parts question with message; OK sends
};

struct SmsCheckInput {
  bool verifyOn = false;
  std::string verifyText;  // as typed
  bool verifyHeld = true;  // false: the field holds a character GBK cannot hold
  size_t count = 0;        // recipients
  std::string text;        // the SMS text, CR LF line ends
  bool textHeld = true;    // false: the text holds a character GBK cannot hold
};

struct SmsCheck {
  Step step = Step::Refuse;
  std::string message;  // GBK
  bool clearVerify = false;
  SmsJob job;  // for Send and AskParts
};
SmsCheck CheckSmsSend(const SmsCheckInput& in);

// The parts in order with the full number field; a reply whose code stops the sending
// ends the loop. Returns the last reply received (empty when there was nothing to send).
std::string SendParts(const std::vector<std::string>& contents,
                      const std::function<std::string(const std::string& content)>& send);
// Whether a part's reply code stops the parts behind it.
bool StopsParts(const std::string& code);

// The fields of a reply between "|" characters; field 0 and field 1 always exist.
struct ReplyFields {
  std::string code;
  std::string field1;
};
ReplyFields SplitReply(const std::string& reply);

struct ReplyOutcome {
  bool known = false;    // false: the window closes silently
  bool success = false;  // "7": the balance text becomes "剩余短信" + balance + "条"
  std::string balance;
  std::string message;  // GBK, shown with the caption "提示"
};
ReplyOutcome DecodeSmsReply(const std::string& reply);
ReplyOutcome DecodeMmsReply(const std::string& reply);

// The reply window's checks: the text as typed, CR LF line ends.
struct ReplyCheck {
  bool ok = false;
  std::string message;  // GBK, caption "提醒"
};
ReplyCheck CheckReplySend(const std::string& text, bool textHeld);

// Size of the file at path for the send checks.
enum class FileSize { Fits, TooLarge, Unmeasurable };
FileSize MeasureMmsFile(const std::string& path);

struct MmsCheckInput {
  bool verifyOn = false;
  std::string verifyText;
  bool verifyHeld = true;
  std::string dialogFile;  // the file last chosen in the dialog ("" when none)
  size_t count = 0;
  std::string title;  // GBK, CR LF line ends
  bool titleHeld = true;
  std::string path;  // the file path field
};

// What the user confirmed at the MMS send button.
struct MmsJob {
  bool verifyOn = false;
  std::string verifyText;
  std::string title;  // line breaks removed
  std::string path;
};

struct MmsCheck {
  Step step = Step::Refuse;  // Refuse or Send
  std::string message;
  bool clearVerify = false;
  bool focusTitle = false;
  MmsJob job;
};
MmsCheck CheckMmsSend(const MmsCheckInput& in);

// Reads the MMS file once for the upload: at most kMaxMmsBytes, a regular file.
enum class FileRead { Ok, TooLarge, Unreadable };
FileRead ReadMmsFile(const std::string& path, std::string* data);

// The title after a change: cut to its first 30 counted characters when it holds more.
struct TitleCut {
  bool cut = false;   // the message is shown and the title replaced
  std::string title;  // the title to keep
  std::string hint;   // "当前长度为N字" of the kept title, every CR and LF counted
};
TitleCut CutTitle(const std::string& title);

}  // namespace sending
