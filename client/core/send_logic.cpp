/*
 * Validates SMS and MMS sends in a fixed order and turns a check that passes into a job. It also
 * plans how a long text splits into numbered parts, builds the number field and decodes the
 * service's "|"-separated replies into GBK messages. CheckSmsSend and CheckMmsSend both begin with
 * CheckVerification and return at the first refusal, so the order of the checks decides which
 * message the user sees. SendParts posts each part through a caller-supplied function and stops
 * early on any code StopsParts lists. The MMS file is measured during the check and read again by
 * ReadMmsFile, which applies the size cap a second time.
 */
#include "send_logic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "fun_common.h"
#include "gbk.h"

namespace sending {

using gbk::Text;

namespace {

// Leading and trailing spaces and control characters removed.
std::string Trim(const std::string& s) {
  // Every byte up to 0x20 counts as blank; GBK bytes of a double-byte character are all above
  // 0x7F, so trimming never cuts into one.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// Verification field check shared by both sends; false (with the refusal) when it fails.
bool CheckVerification(bool on, const std::string& text, bool held, std::string* message,
                       bool* clear) {
  if (!on) return true;
  // A field holding a character GBK cannot hold is checked as "?", so it never gets the
  // empty-field refusal and goes to the digit check instead.
  const std::string v = held ? Trim(text) : std::string("?");
  if (v.empty()) {
    *message = Text("验证号码为空，请输入验证号码！");
    return false;
  }
  if (!IsDigitString(v)) {
    *message = Text("请输入正确的验证号码！");
    *clear = true;
    return false;
  }
  return true;
}

// The rows both reply tables share, with the texts that differ passed in.
ReplyOutcome Decode(const std::string& reply, const char* success, const char* badContent,
                    const char* keyword, bool mms) {
  const ReplyFields f = SplitReply(reply);
  ReplyOutcome out;
  out.known = true;
  const std::string& c = f.code;
  // Example: "7|120" gives success with balance "120". Code "3" also shows field1, but as a
  // failure. A code matching no row leaves known false.
  if (c == "7") {
    out.success = true;
    out.balance = f.field1;
    out.message = Text(success);
  } else if (c == "1") {
    out.message = Text("发送失败\r用户名或者密码错误");
  } else if (c == "2") {
    out.message = Text("发送失败\r该帐户被停用");
  } else if (c == "3") {
    out.message = Text("余额") + f.field1;
  } else if (c == "4") {
    out.message = Text("发送失败\r您的短信余额不足");
  } else if (c == "5") {
    out.message = Text("发送失败\r您发送的号码错误");
  } else if (c == "6") {
    out.message = Text(badContent);
  } else if (c == "8") {
    out.message = Text("发送失败\r您发送的号码数超过三万个");
  } else if (c == "9") {
    out.message = Text(keyword) + f.field1;
  } else if (mms && c == "10") {
    out.message = Text("发送失败\r彩信发送服务器处于关闭状态，暂时不能发送");
  } else if (mms && c == "11") {
    out.message = Text("发送失败\r彩信文件错误，无法访问或者上传失败");
  } else if (mms && c == "12") {
    out.message = Text(
        "发送失败\r您上传的彩信文件系统不支持，目前支持txt,jpg,gif,bmp,png,amr,mp3,mid,mmf,aac,"
        "mfm,adp,3gp,jar,jad,sis,qxm类型");
  } else if (mms && c == "13") {
    out.message = Text("发送失败\r您上传的彩信文件超过45K请修改后再上传");
  } else if (c == "error") {
    out.message = Text("发送失败\r") + f.field1;
  } else {
    out.known = false;
  }
  return out;
}

}  // namespace

std::string NumberField(const std::vector<std::string>& entries, bool verifyOn,
                        const std::string& verifyText) {
  std::string field;
  size_t total = 0;
  // The +1 reserves room for each entry's separator. Example: entries {"138", "139"} with the box
  // on and verifyText "139" give "138|139*".
  for (const std::string& e : entries) total += e.size() + 1;
  field.reserve(total);
  for (const std::string& e : entries) {
    field += e;
    field += (verifyOn && e == verifyText) ? '*' : '|';
  }
  return field;
}

SmsPlan PlanSms(const std::string& text) {
  SmsPlan plan;
  const std::string flat = StripLineBreaks(text);
  if (FitsOneSms(flat)) {
    plan.contents.push_back(flat);
    return plan;
  }
  // Each piece holds kPartChars characters, five fewer than the 70-character reply limit, leaving
  // room for the "（i/n）" prefix.
  std::vector<std::string> pieces = SplitByCharCount(flat, kPartChars);
  // An empty last piece, as an exact multiple of kPartChars can leave, is dropped before n is
  // taken, so a 130-character text gives "（1/2）" and "（2/2）", not three parts.
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  plan.parts = true;
  const std::string open = Text("（"), close = Text("）");
  const std::string n = std::to_string(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i)
    plan.contents.push_back(open + std::to_string(i + 1) + "/" + n + close + pieces[i]);
  return plan;
}

SmsCheck CheckSmsSend(const SmsCheckInput& in) {
  SmsCheck r;
  if (!CheckVerification(in.verifyOn, in.verifyText, in.verifyHeld, &r.message, &r.clearVerify))
    return r;
  // The count is checked before the text, so a long or unheld text with no recipients still gets
  // the recipient message.
  if (in.count > kMaxRecipients) {
    r.message = Text("发送条数不能超过3万个");
    return r;
  }
  if (in.count == 0) {
    r.message = Text("发送对象数目为0请添加发送对象");
    return r;
  }
  if (!in.textHeld) {
    r.message = Text("短信内容含有无法发送的字符，请修改后再发送");
    return r;
  }
  // Line breaks are stripped before counting, so a text of only CR LF pairs is refused as empty.
  if (TextCharCount(StripLineBreaks(in.text)) == 0) {
    r.message = Text("要发送的短信内容不能为空");
    return r;
  }
  SmsPlan plan = PlanSms(in.text);
  r.job.contents = std::move(plan.contents);
  r.job.verifyOn = in.verifyOn;
  r.job.verifyText = in.verifyText;
  if (!plan.parts) {
    r.step = Step::Send;
    return r;
  }
  // The job is filled for AskParts too, so confirming the question sends exactly the planned parts
  // without checking again.
  r.step = Step::AskParts;
  r.message = Text("要发送的短信内容长度超过70个字！将分") + std::to_string(r.job.contents.size()) +
              Text("条发送,是否分条发送？");
  return r;
}

bool StopsParts(const std::string& code) {
  // "3", "7", the MMS-only codes and unknown replies are absent, so after any of them the next
  // part is still sent.
  static const char* const kStops[] = {"1", "2", "4", "5", "6", "8", "9", "error"};
  for (const char* s : kStops)
    if (code == s) return true;
  return false;
}

std::string SendParts(const std::vector<std::string>& contents,
                      const std::function<std::string(const std::string&)>& send) {
  std::string last;
  for (const std::string& c : contents) {
    // Only the final reply is kept; with no contents the loop never runs and "" is returned.
    last = send(c);
    if (StopsParts(SplitReply(last).code)) break;
  }
  return last;
}

ReplyFields SplitReply(const std::string& reply) {
  ReplyFields f;
  // "error|text" gives code "error" and field1 "text"; an empty piece list leaves both fields
  // empty.
  std::vector<std::string> pieces = SplitByDelimiter(reply, "|");
  if (!pieces.empty()) f.code = pieces[0];
  if (pieces.size() > 1) f.field1 = pieces[1];
  return f;
}

ReplyOutcome DecodeSmsReply(const std::string& reply) {
  return Decode(reply, "恭喜\r短信内容已成功发送到服务器",
                "发送失败\r您发送的短信内容错误，内容为空或者超过70个字符",
                "发送失败\r您发送的短信内容含有禁发关键词：", false);
}

ReplyOutcome DecodeMmsReply(const std::string& reply) {
  return Decode(reply, "恭喜\r彩信内容已成功发送到服务器",
                "发送失败\r您发送的彩信标题错误，彩信标题为空或者超过70个字符",
                "发送失败\r彩信标题含有禁发关键词：", true);
}

ReplyCheck CheckReplySend(const std::string& text, bool textHeld) {
  ReplyCheck r;
  if (!textHeld) {
    r.message = Text("要发送的短信内容含有无法发送的字符，请修改后再发送");
    return r;
  }
  const int count = TextCharCount(text);  // line breaks are not counted
  if (count == 0) {
    r.message = Text("要发送的短信内容不能为空！");
  } else if (count > kReplyMaxChars) {
    r.message = Text("要发送的短信内容长度超过70个字！");
  } else {
    r.ok = true;
  }
  return r;
}

FileSize MeasureMmsFile(const std::string& path) {
  try {
    // Any std::exception raised while measuring becomes Unmeasurable instead of reaching the
    // caller.
    return FileSizeOf(path) > kMaxMmsBytes ? FileSize::TooLarge : FileSize::Fits;
  } catch (const std::exception&) {
    return FileSize::Unmeasurable;
  }
}

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // The empty path is refused before stat is called; stat follows links, so a link to a regular
  // file passes.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

MmsCheck CheckMmsSend(const MmsCheckInput& in) {
  MmsCheck r;
  if (!CheckVerification(in.verifyOn, in.verifyText, in.verifyHeld, &r.message, &r.clearVerify))
    return r;
  // The dialog's file is measured here, while the path field is checked last; both must pass, and
  // the file checks come before the count and title checks.
  switch (MeasureMmsFile(in.dialogFile)) {
    case FileSize::Fits:
      break;
    case FileSize::TooLarge:
      r.message = Text("彩信文件文件过大！");
      return r;
    case FileSize::Unmeasurable:
      r.message = Text("彩信文件路径地址不正确");
      return r;
  }
  if (in.count > kMaxRecipients) {
    r.message = Text("发送条数不能超过3万");
    return r;
  }
  if (in.count == 0) {
    r.message = Text("发送条数为0请添加发送对象");
    return r;
  }
  if (!in.titleHeld) {
    r.focusTitle = true;
    r.message = Text("彩信标题含有无法发送的字符，请修改后再发送");
    return r;
  }
  const int chars = TextCharCount(in.title);
  // The over-limit refusal comes before the empty one; both set focusTitle so the window can
  // return to the title.
  if (chars > kMaxTitleChars) {
    r.focusTitle = true;
    r.message = Text("彩信标题内容不能超过30字");
    return r;
  }
  if (chars == 0) {
    r.focusTitle = true;
    r.message = Text("彩信标题内容不能为空");
    return r;
  }
  if (StripLineBreaks(in.path).empty()) {
    r.message = Text("彩信内容路径为空，请选择彩信文件");
    return r;
  }
  if (!IsRegularFile(in.path)) {
    r.message = Text("彩信文件路径地址不正确");
    return r;
  }
  r.step = Step::Send;
  r.job.verifyOn = in.verifyOn;
  r.job.verifyText = in.verifyText;
  // The stored title has line breaks stripped, though the length check above counted the title as
  // entered.
  r.job.title = StripLineBreaks(in.title);
  r.job.path = in.path;
  return r;
}

FileRead ReadMmsFile(const std::string& path, std::string* data) {
  data->clear();
  // Non-blocking open: a named pipe must not hang the window.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileRead::Unreadable;
  struct stat st {};
  // fstat on the open descriptor checks the file actually being read, not whatever the path names
  // later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileRead::Unreadable;
  }
  if (st.st_size > kMaxMmsBytes) {
    ::close(fd);
    return FileRead::TooLarge;
  }
  // One more byte than allowed tells a file that grew since it was measured.
  std::string buf(static_cast<size_t>(kMaxMmsBytes) + 1, '\0');
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::read(fd, &buf[got], buf.size() - got);
    // A read interrupted by a signal is retried rather than reported as unreadable.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return FileRead::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Example: a file grown to 51201 bytes fills the buffer and is reported as TooLarge, not
  // silently cut.
  if (got > static_cast<size_t>(kMaxMmsBytes)) return FileRead::TooLarge;
  buf.resize(got);
  *data = std::move(buf);
  return FileRead::Ok;
}

TitleCut CutTitle(const std::string& title) {
  TitleCut r;
  r.title = title;
  // Only an over-long title is cut, to the first kMaxTitleChars-character piece; the hint always
  // describes the title that is kept.
  if (TextCharCount(title) > kMaxTitleChars) {
    std::vector<std::string> pieces = SplitByCharCount(title, kMaxTitleChars);
    r.cut = true;
    r.title = pieces.empty() ? std::string() : pieces.front();
  }
  r.hint = FormatLengthHint(r.title);
  return r;
}

}  // namespace sending
