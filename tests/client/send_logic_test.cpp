// Sending logic without windows: checks in order, part plans, number fields, reply
// tables, the MMS file and title rules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fun_common.h"
#include "gbk.h"
#include "safe_file.h"
#include "send_logic.h"
#include "temp_folder.h"

namespace {

// Converts a UTF-8 literal to GBK, failing the current test if any character has no GBK form.
std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// N double-byte GBK characters (or of the given alphabet).
std::string Chars(int n, const char* alphabet = "短信测试发") {
  // Characters are taken from a QString so each multi-byte UTF-8 character counts once; with the
  // default alphabet every character is two GBK bytes, so Chars(71).substr(0, 130) holds its first
  // 65.
  const QString a = QString::fromUtf8(alphabet);
  QString s;
  for (int i = 0; i < n; ++i) s += a.at(i % a.size());
  return gbk::FromUnicodeOrEmpty(s);
}

// NumberField ends each entry with "*" when the box is on and the entry equals the verification
// text exactly, and with "|" otherwise; no entries give the empty field.
TEST(SendNumberField, SeparatorsFollowEveryEntry) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    bool on;
    std::string verify;
    std::string field;
  } cases[] = {
      {"verification first", {"12345", "13800138000", "13912345678"}, true, "12345",
       "12345*13800138000|13912345678|"},
      {"every equal entry", {"12345", "13800138000", "12345"}, true, "12345", "12345*13800138000|12345*"},
      {"box off", {"12345", "13800138000"}, false, "12345", "12345|13800138000|"},
      {"compared as typed, not trimmed", {"12345", "13800138000"}, true, " 12345", "12345|13800138000|"},
      {"no entries", {}, true, "12345", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sending::NumberField(c.entries, c.on, c.verify), c.field) << c.what;
}

// Up to 70 characters go as one message once line breaks are removed; longer text is split into
// 65-character pieces, each after a prefix with its number and the total, and parts is true only
// when there is more than one.
TEST(SendPlan, OneSmsOrNumberedParts) {
  const std::string s65 = Chars(65), s20 = Chars(20);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> contents;
  } cases[] = {
      {"70 characters", Chars(70), {Chars(70)}},
      {"69 and five blanks go as one of 74", Chars(69) + "     ", {Chars(69) + "     "}},
      {"line breaks never reach the service", Chars(35) + "\r\n" + Chars(35), {Chars(35) + Chars(35)}},
      {"71 characters in two", Chars(71),
       {G("（1/2）") + Chars(71).substr(0, 130), G("（2/2）") + Chars(71).substr(130)}},
      {"exact multiple of 65 ends with no empty part", Chars(130),
       {G("（1/2）") + Chars(130).substr(0, 130), G("（2/2）") + Chars(130).substr(130)}},
  };
  for (const Case& c : cases) {
    const sending::SmsPlan p = sending::PlanSms(c.text);
    EXPECT_EQ(p.contents, c.contents) << c.what;
    EXPECT_EQ(p.parts, c.contents.size() > 1) << c.what;
  }

  // 150 characters, line breaks among them: 65, 65 and 20, each with its prefix.
  const std::string t = Chars(150, "一二三四五六七八九十abc");
  // The line break after character 50 (byte 100) is removed before splitting, so the pieces match
  // those of the unbroken text: 150 gives 65, 65 and 20.
  std::string broken = t.substr(0, 100) + "\r\n" + t.substr(100);
  const sending::SmsPlan p = sending::PlanSms(broken);
  ASSERT_EQ(p.contents.size(), 3u);
  EXPECT_EQ(p.contents[0], G("（1/3）") + SplitByCharCount(t, 65)[0]);
  EXPECT_EQ(p.contents[1], G("（2/3）") + SplitByCharCount(t, 65)[1]);
  EXPECT_EQ(p.contents[2], G("（3/3）") + SplitByCharCount(t, 65)[2]);
  EXPECT_EQ(TextCharCount(SplitByCharCount(t, 65)[2]), 20);

  // Past nine parts the numbers simply grow: part 10 of 11.
  const sending::SmsPlan many = sending::PlanSms(Chars(65 * 10 + 1));
  ASSERT_EQ(many.contents.size(), 11u);
  EXPECT_EQ(many.contents[9].substr(0, G("（10/11）").size()), G("（10/11）"));
  EXPECT_EQ(many.contents[10], G("（11/11）") + Chars(65 * 10 + 1).substr(1300));
}

// In each case one check fails, and a blank verification with an empty list shows the verification
// is judged first; blank verification is refused without clearing, while "12a" or 13 digits is
// refused and cleared, and over 70 characters asks to send parts.
TEST(SendChecks, SmsChecksInOrder) {
  using sending::Step;
  struct Case {
    const char* what;
    bool on;
    std::string verify;
    size_t count;
    std::string text;
    bool held;
    Step step;
    std::string message;
    bool clear;
  } cases[] = {
      {"empty verification", true, "  ", 5, "hi", true, Step::Refuse, G("验证号码为空，请输入验证号码！"), false},
      {"bad verification is cleared", true, "12a", 5, "hi", true, Step::Refuse, G("请输入正确的验证号码！"), true},
      {"13 digits", true, "1234567890123", 5, "hi", true, Step::Refuse, G("请输入正确的验证号码！"), true},
      {"verification before the list", true, "", 0, "", true, Step::Refuse, G("验证号码为空，请输入验证号码！"), false},
      {"30001 recipients", false, "", 30001, "hi", true, Step::Refuse, G("发送条数不能超过3万个"), false},
      {"30000 recipients", false, "", 30000, "hi", true, Step::Send, "", false},
      {"empty list", false, "", 0, "hi", true, Step::Refuse, G("发送对象数目为0请添加发送对象"), false},
      {"text GBK cannot hold", false, "", 1, "", false, Step::Refuse, G("短信内容含有无法发送的字符，请修改后再发送"), false},
      {"only line breaks", false, "", 1, "\r\n\r\n", true, Step::Refuse, G("要发送的短信内容不能为空"), false},
      {"box off ignores the field", false, "x", 1, "hi", true, Step::Send, "", false},
      {"good verification", true, " 12345 ", 1, "hi", true, Step::Send, "", false},
      {"71 characters ask", false, "", 1, Chars(71), true, Step::AskParts,
       G("要发送的短信内容长度超过70个字！将分2条发送,是否分条发送？"), false},
      {"130 characters ask for 2", false, "", 1, Chars(130), true, Step::AskParts,
       G("要发送的短信内容长度超过70个字！将分2条发送,是否分条发送？"), false},
      {"150 characters ask for 3", false, "", 1, Chars(150), true, Step::AskParts,
       G("要发送的短信内容长度超过70个字！将分3条发送,是否分条发送？"), false},
  };
  for (const Case& c : cases) {
    // textHeld false marks text that GBK could not hold.
    sending::SmsCheckInput in;
    in.verifyOn = c.on;
    in.verifyText = c.verify;
    in.count = c.count;
    in.text = c.text;
    in.textHeld = c.held;
    const sending::SmsCheck r = sending::CheckSmsSend(in);
    EXPECT_EQ(r.step, c.step) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.clearVerify, c.clear) << c.what;
    // A job is checked only when the step is not Refuse; it keeps the verification exactly as
    // typed, spaces included, and carries PlanSms's contents.
    if (r.step != Step::Refuse) {
      EXPECT_EQ(r.job.verifyOn, c.on) << c.what;
      EXPECT_EQ(r.job.verifyText, c.verify) << c.what;
      EXPECT_EQ(r.job.contents, sending::PlanSms(c.text).contents) << c.what;
    }
  }
}

// SendParts hands each part to the sender in order, stops after a reply whose code stops the
// parts, and returns the last reply it got.
TEST(SendParts, StoppingCodesEndTheParts) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;  // answer to part i
    size_t sent;
    std::string last;
  } cases[] = {
      {"all accepted", {"7|10", "7|9", "7|8"}, 3, "7|8"},
      {"part 2 fails", {"7|10", "4|3", "7|8"}, 2, "4|3"},
      {"transport failure", {"error|x", "7|9", "7|8"}, 1, "error|x"},
      {"balance code goes on", {"3|5", "3|5", "7|8"}, 3, "7|8"},
      {"unknown code and empty reply go on", {"42|", "", "0|"}, 3, "0|"},
      {"keyword stops", {"7|1", "9|k", "7|8"}, 2, "9|k"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    const std::vector<std::string> parts = {"a", "b", "c"};
    const std::string last = sending::SendParts(parts, [&](const std::string& content) {
      seen.push_back(content);
      // seen.size()-1 is the index of the part being sent, so replies[i] answers part i.
      return c.replies[seen.size() - 1];
    });
    EXPECT_EQ(seen.size(), c.sent) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
  // The code before the bar is compared as exact text, so "Error", "77" and "10" do not stop, and
  // neither do "7", "3" or an empty code.
  for (const char* code : {"1", "2", "4", "5", "6", "8", "9", "error"}) EXPECT_TRUE(sending::StopsParts(code));
  for (const char* code : {"7", "3", "", "10", "77", "Error"}) EXPECT_FALSE(sending::StopsParts(code));
}

struct ReplyCase {
  std::string reply;
  bool known;
  std::string message;
};

// Messages are compared after conversion from GBK so a failure prints readable text; success must
// be true exactly when the reply starts with "7|" or is "7".
void ExpectTable(const std::vector<ReplyCase>& cases, sending::ReplyOutcome (*decode)(const std::string&)) {
  for (const ReplyCase& c : cases) {
    const sending::ReplyOutcome r = decode(c.reply);
    EXPECT_EQ(r.known, c.known) << c.reply;
    EXPECT_EQ(gbk::ToUnicode(r.message).toStdString(), gbk::ToUnicode(c.message).toStdString()) << c.reply;
    EXPECT_EQ(r.success, c.reply.rfind("7|", 0) == 0 || c.reply == "7") << c.reply;
  }
}

// "07|1" is unknown, so codes match as text, not as numbers; "9" with no bar still gives the
// keyword message with nothing after it; "3|120|x" shows only the field after the first bar; an
// error reply shows the text after its bar.
TEST(SendReplies, SmsTable) {
  ExpectTable(
      {
          {"7|9997", true, G("恭喜\r短信内容已成功发送到服务器")},
          {"1|", true, G("发送失败\r用户名或者密码错误")},
          {"2|", true, G("发送失败\r该帐户被停用")},
          {"3|120|x", true, G("余额120")},
          {"4|3", true, G("发送失败\r您的短信余额不足")},
          {"5|", true, G("发送失败\r您发送的号码错误")},
          {"6|", true, G("发送失败\r您发送的短信内容错误，内容为空或者超过70个字符")},
          {"8|", true, G("发送失败\r您发送的号码数超过三万个")},
          {"9|" + G("赌博"), true, G("发送失败\r您发送的短信内容含有禁发关键词：赌博")},
          {"9", true, G("发送失败\r您发送的短信内容含有禁发关键词：")},
          {G("error|连接服务器超时，请检查网络！"), true, G("发送失败\r连接服务器超时，请检查网络！")},
          {"10|", false, ""},
          {"", false, ""},
          {"07|1", false, ""},
      },
      sending::DecodeSmsReply);
  const sending::ReplyOutcome ok = sending::DecodeSmsReply("7|9997");
  // The balance is the field after "7|"; a bare "7" gives an empty balance.
  EXPECT_EQ(ok.balance, "9997");
  EXPECT_EQ(sending::DecodeSmsReply("7").balance, "");
}

// Codes 10 to 13 are known here although 10 is unknown for SMS; "14|" and "|7", whose code is
// empty, are unknown.
TEST(SendReplies, MmsTable) {
  ExpectTable(
      {
          {"7|9990", true, G("恭喜\r彩信内容已成功发送到服务器")},
          {"1|", true, G("发送失败\r用户名或者密码错误")},
          {"2|", true, G("发送失败\r该帐户被停用")},
          {"3|55", true, G("余额55")},
          {"4|3", true, G("发送失败\r您的短信余额不足")},
          {"5|", true, G("发送失败\r您发送的号码错误")},
          {"6|", true, G("发送失败\r您发送的彩信标题错误，彩信标题为空或者超过70个字符")},
          {"8|", true, G("发送失败\r您发送的号码数超过三万个")},
          {"9|" + G("赌博"), true, G("发送失败\r彩信标题含有禁发关键词：赌博")},
          {"10|", true, G("发送失败\r彩信发送服务器处于关闭状态，暂时不能发送")},
          {"11|", true, G("发送失败\r彩信文件错误，无法访问或者上传失败")},
          {"12|", true,
           G("发送失败\r您上传的彩信文件系统不支持，目前支持txt,jpg,gif,bmp,png,amr,mp3,mid,mmf,aac,mfm,adp,"
             "3gp,jar,jad,sis,qxm类型")},
          {"13|", true, G("发送失败\r您上传的彩信文件超过45K请修改后再上传")},
          {"error|x", true, G("发送失败\rx")},
          {"14|", false, ""},
          {"|7", false, ""},
      },
      sending::DecodeMmsReply);
}

// CheckReplySend counts characters without line breaks, refuses more than 70 outright instead of
// offering parts, and refuses text that is empty once line breaks go or that GBK could not hold.
TEST(SendChecks, ReplyWindowLimit) {
  struct Case {
    const char* what;
    std::string text;
    bool held;
    bool ok;
    std::string message;
  } cases[] = {
      {"70 and line breaks", Chars(30) + "\r\n" + Chars(40) + "\r\n", true, true, ""},
      {"71", Chars(35) + "\r\n" + Chars(36), true, false, G("要发送的短信内容长度超过70个字！")},
      {"only line breaks", "\r\n", true, false, G("要发送的短信内容不能为空！")},
      {"GBK cannot hold it", "", false, false, G("要发送的短信内容含有无法发送的字符，请修改后再发送")},
  };
  for (const Case& c : cases) {
    const sending::ReplyCheck r = sending::CheckReplySend(c.text, c.held);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
  }
}

class MmsFiles : public ::testing::Test {
 protected:
  // Every test here writes into the temporary folder, so without it the test stops at once.
  void SetUp() override { ASSERT_TRUE(tmp_.Valid()); }
  // Writes size bytes of 'q' and records the path in files_.
  std::string File(const std::string& name, size_t size) {
    std::string path = dir_ + "/" + name;
    EXPECT_TRUE(safefile::WriteFile(path, std::string(size, 'q')));
    files_.push_back(path);
    return path;
  }
  testsupport::TempFolder tmp_{"send_logic_test"};
  // dir_ follows tmp_ in declaration order, so the folder exists when its path is read.
  const std::string dir_ = tmp_.Str();
  std::vector<std::string> files_;
};

// 51200 bytes is the most a file may hold. Each case breaks one rule: verification, a too large
// file chosen in the dialog, recipient count, title length or emptiness (these two also ask to
// focus the title), an empty path, a missing path or a folder.
TEST_F(MmsFiles, SendChecksInOrder) {
  const std::string fits = File("card.qxm", 51200), big = File("big.qxm", 51201);
  using sending::Step;
  struct Case {
    const char* what;
    bool on;
    std::string verify;
    std::string dialog;
    size_t count;
    std::string title;
    std::string path;
    std::string message;
    bool focusTitle;
  } cases[] = {
      {"empty verification", true, "", fits, 1, "t", fits, G("验证号码为空，请输入验证号码！"), false},
      {"file chosen too large, path field emptied", false, "", big, 1, "t", "", G("彩信文件文件过大！"), false},
      {"30001 recipients", false, "", fits, 30001, "t", fits, G("发送条数不能超过3万"), false},
      {"empty list", false, "", fits, 0, "t", fits, G("发送条数为0请添加发送对象"), false},
      {"31-character title", false, "", fits, 1, Chars(31), fits, G("彩信标题内容不能超过30字"), true},
      {"title of line breaks only", false, "", fits, 1, "\r\n\r\n", fits, G("彩信标题内容不能为空"), true},
      {"no path", false, "", "", 1, "t", "\r\n", G("彩信内容路径为空，请选择彩信文件"), false},
      {"file gone", false, "", "", 1, "t", dir_ + "/gone.qxm", G("彩信文件路径地址不正确"), false},
      {"a folder is no file", false, "", "", 1, "t", dir_, G("彩信文件路径地址不正确"), false},
      {"30000 and 51200 bytes", false, "", fits, 30000, Chars(30) + "\r\n", fits, "", false},
  };
  for (const Case& c : cases) {
    sending::MmsCheckInput in;
    in.verifyOn = c.on;
    in.verifyText = c.verify;
    in.dialogFile = c.dialog;
    in.count = c.count;
    in.title = c.title;
    in.path = c.path;
    const sending::MmsCheck r = sending::CheckMmsSend(in);
    // An empty expected message means the send goes ahead.
    EXPECT_EQ(r.step, c.message.empty() ? Step::Send : Step::Refuse) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.focusTitle, c.focusTitle) << c.what;
  }
  sending::MmsCheckInput in;
  in.count = 1;
  // The title's line break must be dropped from the job's title.
  in.title = G("贺卡") + "\r\n" + "A";
  in.path = fits;
  // A title GBK could not hold is refused with its own message.
  in.titleHeld = false;
  EXPECT_EQ(sending::CheckMmsSend(in).message, G("彩信标题含有无法发送的字符，请修改后再发送"));
  in.titleHeld = true;
  const sending::MmsCheck ok = sending::CheckMmsSend(in);
  EXPECT_EQ(ok.job.title, G("贺卡") + "A") << "sent without line breaks";
  EXPECT_EQ(ok.job.path, fits);
}

// ReadMmsFile accepts 51200 bytes but returns TooLarge at 51201 and leaves the buffer empty; an
// empty file is Ok.
TEST_F(MmsFiles, ReadOnceWithinTheLimit) {
  std::string data;
  EXPECT_EQ(sending::ReadMmsFile(File("a.qxm", 51200), &data), sending::FileRead::Ok);
  EXPECT_EQ(data, std::string(51200, 'q'));
  EXPECT_EQ(sending::ReadMmsFile(File("b.qxm", 51201), &data), sending::FileRead::TooLarge);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(sending::ReadMmsFile(File("empty.qxm", 0), &data), sending::FileRead::Ok);
  EXPECT_EQ(sending::ReadMmsFile(dir_ + "/none.qxm", &data), sending::FileRead::Unreadable);
  EXPECT_EQ(sending::ReadMmsFile(dir_, &data), sending::FileRead::Unreadable);
  // A named pipe neither blocks nor counts as a file.
  const std::string fifo = dir_ + "/pipe.qxm";
  // Opening a FIFO for reading blocks until a writer appears, so this also checks the read returns
  // at once.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  files_.push_back(fifo);
  EXPECT_EQ(sending::ReadMmsFile(fifo, &data), sending::FileRead::Unreadable);
  // Root ignores mode bits, so the locked file is tried only for other users.
  if (geteuid() != 0) {
    const std::string locked = File("locked.qxm", 10);
    chmod(locked.c_str(), 0);
    EXPECT_EQ(sending::ReadMmsFile(locked, &data), sending::FileRead::Unreadable);
  }
}

TEST_F(MmsFiles, MeasureForTheChoice) {
  // MeasureMmsFile judges the file picked in the dialog: 51200 bytes fit, 51201 do not.
  EXPECT_EQ(sending::MeasureMmsFile(File("a.qxm", 51200)), sending::FileSize::Fits);
  EXPECT_EQ(sending::MeasureMmsFile(File("b.qxm", 51201)), sending::FileSize::TooLarge);
  EXPECT_EQ(sending::MeasureMmsFile(dir_ + "/none.qxm"), sending::FileSize::Fits) << "measured 0, path checked later";
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    const std::string hidden = dir_ + "/sub/c.qxm";
    ASSERT_TRUE(safefile::WriteFile(hidden, "x"));
    files_.push_back(hidden);
    // Mode 0 on the folder makes the file unreachable; the mode is restored before the expectation
    // so a failing check cannot leave the folder locked.
    chmod((dir_ + "/sub").c_str(), 0);
    const sending::FileSize s = sending::MeasureMmsFile(hidden);
    chmod((dir_ + "/sub").c_str(), 0700);
    // A file that cannot be measured must not be reported as too large.
    EXPECT_NE(s, sending::FileSize::TooLarge);
  }
}

// CutTitle keeps the first 30 counted characters, line breaks kept in place but not counted, and
// single-byte letters count one each; the hint counts every character of the kept title including
// CR and LF, so 15 + CRLF + 15 reports 32.
TEST(SendTitle, CutToThirtyCountedCharacters) {
  struct Case {
    const char* what;
    std::string title;
    bool cut;
    std::string kept;
    std::string hint;
  } cases[] = {
      {"30 Chinese characters", Chars(30), false, Chars(30), G("当前长度为30字")},
      {"31 Chinese characters", Chars(31), true, Chars(30), G("当前长度为30字")},
      {"mixed, 31st typed", G("贺") + Chars(29, "ab") + G("卡"), true, G("贺") + Chars(29, "ab"),
       G("当前长度为30字")},
      {"line breaks do not count, but the hint counts them", Chars(15) + "\r\n" + Chars(15), false,
       Chars(15) + "\r\n" + Chars(15), G("当前长度为32字")},
      {"line breaks among the first 30 stay", Chars(10) + "\r\n" + Chars(25), true,
       Chars(10) + "\r\n" + Chars(20), G("当前长度为32字")},
  };
  // cut tells whether any character was dropped.
  for (const Case& c : cases) {
    const sending::TitleCut r = sending::CutTitle(c.title);
    EXPECT_EQ(r.cut, c.cut) << c.what;
    EXPECT_EQ(r.title, c.kept) << c.what;
    EXPECT_EQ(r.hint, c.hint) << c.what;
  }
}

}  // namespace
