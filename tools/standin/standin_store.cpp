/*
 * Keeps accounts, forbidden keywords, received messages, send history and sent MMS bytes in
 * memory, loads them from INI seed text, and turns each decoded request into a "code|rest" reply.
 * Each public request method takes mu_ and authenticates through CheckLogin; the record queries
 * use CheckRecords, which adds their own refusals. Checks run in a fixed order, so the first
 * failing one picks the reply code, and only after all pass is a balance changed and a record
 * appended. The private helpers expect their caller to hold mu_. Sent MMS bytes go into mmsFiles_
 * and, when a directory is set, onto disk; MmsFile looks in memory first, then in that directory.
 */
#include "standin_store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "gbk.h"
#include "ini_store.h"
#include "safe_file.h"

namespace standin {
namespace {

// Turns UTF-8 source literals into GBK, so replies and stored texts compare byte for byte with
// what clients send.
std::string G(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

// Function-local statics, converted once on first use and shared by all later replies.
const std::string& KindSms() {
  static const std::string s = G("短信");
  return s;
}
const std::string& KindMms() {
  static const std::string s = G("彩信");
  return s;
}
const std::string& StatusSent() {
  static const std::string s = G("发送成功");
  return s;
}

// Removes blanks and control bytes at both ends.
std::string Trim(const std::string& s) {
  // GBK trail bytes are never below 0x40, so trimming bytes up to 0x20 cannot cut a double-byte
  // character in half.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

std::string StripLineBreaks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '\r' && c != '\n') r += c;
  return r;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool AllDigits(const std::string& s) {
  // An empty string is not counted as all digits, so an empty balance, cost or number is refused.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at every "|" that stands as a character of its own (never a GBK trail byte),
// into at most maxParts pieces, the last taking the rest.
std::vector<std::string> SplitBar(const std::string& s, size_t maxParts) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() + 1 < maxParts) {
    size_t p = gbk::Find(s, "|", from);
    if (p == std::string::npos) break;
    parts.push_back(s.substr(from, p - from));
    from = p + 1;
  }
  parts.push_back(s.substr(from));
  return parts;
}

// A missing field reads as empty, so an absent field and an empty one get the same reply.
std::string Field(const Fields& f, const char* name) {
  auto it = f.find(name);
  return it == f.end() ? std::string() : it->second;
}

// Local time with a fixed width of 19 characters, the shape the seed uses for times and that
// Received cuts at its space.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Day number of a date written with the year first ("2026-12-15", "2026/1/5");
// -1 when the text is not such a date.
long DayOf(const std::string& text) {
  // Each number is at most 4 digits and the first exactly 4. The three numbers may be split by
  // "-", "/" or ".", and anything after the day is ignored. Example: "2026/1/5" gives 2026*372 +
  // 0*31 + 4 = 753676.
  long v[3] = {0, 0, 0};
  int n = 0;
  size_t i = 0;
  std::string t = Trim(text);
  while (i < t.size() && n < 3) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
    size_t start = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i - start > 4) return -1;
    v[n++] = std::atol(t.substr(start, i - start).c_str());
    // A year that is not 4 digits fails here, which is why "12/1/26" gives -1.
    if (n == 1 && i - start != 4) return -1;
    if (i < t.size() && (t[i] == '-' || t[i] == '/' || t[i] == '.')) ++i;
    else break;
  }
  if (n != 3 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return -1;
  // 372 is 12 × 31, so each date maps to a distinct number that rises with the date, though it is
  // not a true day count; only the ranges above are checked.
  return v[0] * 372 + (v[1] - 1) * 31 + (v[2] - 1);
}

// The caller lowercases the extension first, so "Qxm" matches "qxm"; a name with no dot gives "",
// which matches nothing.
bool AllowedMmsExtension(const std::string& ext) {
  static const char* const kAllowed[] = {"txt", "jpg", "gif", "bmp", "png", "amr", "mp3", "mid", "mmf",
                                         "aac", "mfm", "adp", "3gp", "jar", "jad", "sis", "qxm"};
  for (const char* a : kAllowed)
    if (ext == a) return true;
  return false;
}

// Base name of a client path, which may use either separator.
std::string BaseName(const std::string& path) {
  size_t cut = 0;
  // Stepping by GBK character means a trail byte equal to '\\' (0x5C) inside a double-byte
  // character is never taken as a separator.
  for (size_t i = 0; i < path.size(); i += gbk::CharLen(path, i))
    if (path[i] == '/' || path[i] == '\\') cut = i + 1;
  return path.substr(cut);
}

}  // namespace

// Example: "a=%zz%4" stays as written, because only "%" with two hex digits is decoded; bytes
// above 0x7F pass through unchanged.
Fields DecodeForm(const std::string& body) {
  Fields out;
  auto decode = [](const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '+') {
        r += ' ';
      } else if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        r += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        r += c;
      }
    }
    return r;
  };
  size_t from = 0;
  // The condition `<=` lets the text after the last "&" be read as a pair. An empty body makes one
  // empty pair, which is skipped, and yields no fields; empty pairs from "&&" are skipped too.
  while (from <= body.size()) {
    size_t amp = body.find('&', from);
    if (amp == std::string::npos) amp = body.size();
    std::string pair = body.substr(from, amp - from);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string name = decode(pair.substr(0, eq));
      // A pair with no "=" becomes a name with an empty value, as "c" in "a=1&&c".
      std::string value = eq == std::string::npos ? std::string() : decode(pair.substr(eq + 1));
      out.emplace(name, value);  // the first occurrence wins
    }
    from = amp + 1;
  }
  return out;
}

size_t CharCount(const std::string& text) {
  size_t n = 0;
  // Example: 70 copies of a double-byte character are 140 bytes and count as 70, the most a text
  // or title may have.
  for (size_t i = 0; i < text.size(); i += gbk::CharLen(text, i)) ++n;
  return n;
}

std::vector<NumberEntry> ParseNumberField(const std::string& field) {
  std::vector<NumberEntry> out;
  std::string cur;
  for (char c : field) {
    // Every separator ends an entry, even an empty one: "13800138000||" gives a second, empty
    // entry, which CheckNumbers then refuses.
    if (c == '|' || c == '*') {
      out.push_back({cur, c == '*'});
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A last number with no separator counts, so "13800138000" alone is one ordinary entry; an empty
  // field gives no entries at all.
  if (!cur.empty()) out.push_back({cur, false});
  return out;
}

bool IsSafeFileName(const std::string& name) {
  // With no separator characters allowed and no leading dot, a name joined to a directory always
  // names an entry directly inside it; the limit is 128 bytes.
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

bool Store::LoadSeedFile(const std::string& path, std::string* error) {
  std::string text;
  if (!safefile::ReadFile(path, &text, error)) return false;
  // LoadSeed locks mu_ itself and std::mutex is not recursive, so the lock below is taken only
  // after it returns.
  if (!LoadSeed(text, error)) return false;
  // MMS files of seeded sends may lie beside the seed.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::lock_guard<std::mutex> lock(mu_);
  for (const SendRecord& r : sent_) {
    std::string bytes;
    // A missing or unreadable file beside the seed is skipped; its record stays, but nothing is
    // downloadable for it.
    if (r.mms && !r.mmsFile.empty() && safefile::ReadFile(dir + "/" + r.mmsFile, &bytes))
      mmsFiles_[r.mmsFile] = bytes;
  }
  return true;
}

bool Store::LoadSeed(const std::string& text, std::string* error) {
  IniStore ini;
  ini.LoadText(text);
  std::lock_guard<std::mutex> lock(mu_);
  std::string where;
  // where is updated before each check, so the error names the section, or the whole offending
  // line.
  auto fail = [&](const std::string& why) {
    if (error) *error = "seed " + where + ": " + why;
    return false;
  };
  for (const std::string& name : ini.ReadSections()) {
    // Section names and the [Service] setting names are compared in lowercase; account, keyword
    // and record values keep their case.
    std::string section = Lower(name);
    where = "[" + name + "]";
    if (section != "service" && section != "accounts" && section != "keywords" && section != "received" &&
        section != "sent")
      return fail("unknown section");
    for (const std::string& line : ini.ReadSectionLines(name)) {
      size_t eq = line.find('=');
      where = "[" + name + "] " + line;
      if (eq == std::string::npos) return fail("entry without '='");
      std::string key = IniStore::Trim(line.substr(0, eq));
      std::string value = IniStore::Trim(line.substr(eq + 1));
      if (key.empty()) return fail("entry without a name");
      if (section == "service") {
        std::string k = Lower(key);
        if (k == "mmsopen") {
          mmsOpen_ = value != "0";
        } else if (k == "recordscode") {
          recordsCode_ = value;
        } else if (k == "mmscost") {
          if (!AllDigits(value) || value.size() > 9) return fail("MmsCost is not a number");
          mmsCost_ = std::atoll(value.c_str());
        } else {
          return fail("unknown setting");
        }
      } else if (section == "accounts") {
        auto p = SplitBar(value, 3);
        // The balance is limited to 15 digits so atoll stays within long long; the password is the
        // first part and is not trimmed again, so inner blanks survive.
        if (p.size() != 3 || !AllDigits(Trim(p[2])) || Trim(p[2]).size() > 15)
          return fail("account wants name=password|enabled|balance");
        Account a;
        a.name = key;
        a.password = p[0];
        a.enabled = Trim(p[1]) != "0";
        a.balance = std::atoll(Trim(p[2]).c_str());
        accounts_.push_back(a);
      } else if (section == "keywords") {
        // Only the value is used; the key merely numbers the keyword, and empty values are
        // skipped.
        if (!value.empty()) keywords_.push_back(value);
      } else if (section == "received") {
        auto p = SplitBar(value, 3);
        if (p.size() != 3) return fail("reply wants user=number|time|content");
        // The content is the third part untrimmed, so it may hold bars of its own.
        received_.push_back({key, Trim(p[0]), Trim(p[1]), p[2]});
      } else {
        auto p = SplitBar(value, 6);
        std::string kind = p.empty() ? "" : Lower(Trim(p[0]));
        if (p.size() != 6 || (kind != "sms" && kind != "mms"))
          return fail("send wants user=sms|mms|time|status|numbers|mmsfile|text");
        SendRecord r;
        r.user = key;
        r.mms = kind == "mms";
        r.time = Trim(p[1]);
        r.status = Trim(p[2]);
        const std::string& nums = p[3];
        // The numbers part is split at commas, each number trimmed, and empty ones dropped.
        for (size_t f = 0; f <= nums.size();) {
          size_t c = nums.find(',', f);
          if (c == std::string::npos) c = nums.size();
          std::string n = Trim(nums.substr(f, c - f));
          if (!n.empty()) r.numbers.push_back(n);
          f = c + 1;
        }
        r.mmsFile = Trim(p[4]);
        // LoadSeedFile joins this name to the seed directory, so a name with path parts is refused
        // here.
        if (!r.mmsFile.empty() && !IsSafeFileName(r.mmsFile)) return fail("unsafe MMS file name");
        r.text = p[5];
        // Ids follow file order from nextId_, so the first seeded send gets 1001.
        r.id = nextId_++;
        sent_.push_back(r);
      }
    }
  }
  return true;
}

void Store::SetMmsDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mu_);
  mmsDir_ = dir;
}

std::string Store::CheckLogin(const Fields& f, Account** acc) {
  std::string user = Field(f, "username");
  std::string pass = Field(f, "password");
  // Names are compared byte for byte and case-sensitively; with duplicate names only the first
  // account is ever matched.
  for (Account& a : accounts_) {
    if (a.name == user) {
      // The password is checked before the enabled flag, so a disabled account with a wrong
      // password gets "1|", the same as an unknown name.
      if (a.password != pass) return "1|";
      if (!a.enabled) return "2|";
      *acc = &a;
      return "";
    }
  }
  return "1|";
}

std::string Store::CheckRecords(const Fields& f, Account** acc) {
  std::string bad = CheckLogin(f, acc);
  if (!bad.empty()) return bad;
  // Example: RecordsCode=7 makes every record query answer "7|" after a good login, whatever the
  // balance.
  if (!recordsCode_.empty()) return recordsCode_ + "|";
  // An account without balance sees no records.
  if ((*acc)->balance <= 0) return "3|" + std::to_string((*acc)->balance);
  return "";
}

int Store::AddRecord(SendRecord rec) {
  // nextId_ is read and advanced under the caller's lock, so ids stay unique and in increasing
  // order.
  rec.id = nextId_++;
  sent_.push_back(std::move(rec));
  return sent_.back().id;
}

std::string Store::Login(const Fields& f) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckLogin(f, &acc);
  if (!bad.empty()) return bad;
  return "3|" + std::to_string(acc->balance);
}

std::string Store::ChangePassword(const Fields& f) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckLogin(f, &acc);
  if (!bad.empty()) return bad;
  std::string np = Field(f, "newpassword");
  // The new password must be 1 to 20 bytes with none at or below 0x20; "4|" refuses it and "5|"
  // confirms the change.
  bool ok = !np.empty() && np.size() <= 20 &&
            std::none_of(np.begin(), np.end(), [](char c) { return static_cast<unsigned char>(c) < 0x21; });
  if (!ok) return "4|";
  acc->password = np;
  return "5|";
}

namespace {

// "" when every number is acceptable, else the failure reply.
std::string CheckNumbers(const std::vector<NumberEntry>& nums) {
  // The count is checked before emptiness and format, so 30001 entries get "8|" even if some are
  // malformed.
  if (nums.size() > kMaxNumbers) return "8|";
  if (nums.empty()) return "5|";
  for (const NumberEntry& e : nums) {
    bool ok = e.verification ? (AllDigits(e.number) && e.number.size() <= 12)
                             : (AllDigits(e.number) && e.number.size() == 11 && e.number[0] == '1');
    if (!ok) return "5|";
  }
  return "";
}

}  // namespace

std::string Store::SendSms(const Fields& f) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckLogin(f, &acc);
  if (!bad.empty()) return bad;
  std::vector<NumberEntry> nums = ParseNumberField(Field(f, "smsnumber"));
  bad = CheckNumbers(nums);
  if (!bad.empty()) return bad;
  std::string content = Field(f, "smscontent");
  // Line breaks and end blanks do not count toward the 1 to 70 characters, but the keyword search
  // and the stored text use the content as sent.
  size_t chars = CharCount(Trim(StripLineBreaks(content)));
  if (chars == 0 || chars > kMaxTextChars) return "6|";
  for (const std::string& k : keywords_)
    if (gbk::Find(content, k) != std::string::npos) return "9|" + k;
  // One unit per number entry: three entries cost 3, taking 10000 down to 9997. Since the
  // comparison is "<", an exactly sufficient balance reaches 0.
  long long cost = static_cast<long long>(nums.size());
  if (acc->balance < cost) return "4|" + std::to_string(acc->balance);
  acc->balance -= cost;
  SendRecord r;
  r.user = acc->name;
  r.time = Now();
  r.status = StatusSent();
  for (const NumberEntry& e : nums) r.numbers.push_back(e.number);
  r.text = content;
  AddRecord(std::move(r));
  return "7|" + std::to_string(acc->balance);
}

std::string Store::SendMms(const Fields& f, const Upload& file) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckLogin(f, &acc);
  if (!bad.empty()) return bad;
  if (!mmsOpen_) return "10|";
  std::vector<NumberEntry> nums = ParseNumberField(Field(f, "mms_num"));
  bad = CheckNumbers(nums);
  if (!bad.empty()) return bad;
  std::string title = StripLineBreaks(Field(f, "mmstitle"));
  size_t chars = CharCount(Trim(title));
  if (chars == 0 || chars > kMaxTextChars) return "6|";
  for (const std::string& k : keywords_)
    if (gbk::Find(title, k) != std::string::npos) return "9|" + k;
  // No file part, or an empty one, gives "11|" before the name and size are looked at.
  if (!file.present || file.bytes.empty()) return "11|";
  std::string base = BaseName(file.fileName);
  size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? "" : Lower(base.substr(dot + 1));
  if (!AllowedMmsExtension(ext)) return "12|";
  if (file.bytes.size() > kMaxMmsBytes) return "13|";
  // Example: three numbers at the default cost of 5 cost 15, taking 10000 down to 9985.
  long long cost = static_cast<long long>(nums.size()) * mmsCost_;
  if (acc->balance < cost) return "4|" + std::to_string(acc->balance);

  // nextId_ is read before AddRecord advances it, so the file name carries the record's own id,
  // e.g. "mms1003.qxm" for record 1003.
  std::string stored = "mms" + std::to_string(nextId_) + "." + ext;
  // The disk write comes before any change of state, so a failed write answers "11|" and leaves
  // balance, files and records untouched.
  if (!mmsDir_.empty() && !safefile::WriteFile(mmsDir_ + "/" + stored, file.bytes)) return "11|";
  mmsFiles_[stored] = file.bytes;
  acc->balance -= cost;
  SendRecord r;
  r.user = acc->name;
  r.mms = true;
  r.time = Now();
  r.status = StatusSent();
  for (const NumberEntry& e : nums) r.numbers.push_back(e.number);
  r.mmsFile = stored;
  r.text = title;
  AddRecord(std::move(r));
  return "7|" + std::to_string(acc->balance);
}

std::string Store::Received(const Fields& f) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckRecords(f, &acc);
  if (!bad.empty()) return bad;
  // Dates the stand-in cannot read (not year first) select everything.
  long from = DayOf(Field(f, "startime"));
  long to = DayOf(Field(f, "endtime"));
  std::string out = "4|";
  for (const ReceivedSms& r : received_) {
    if (r.user != acc->name) continue;
    // Only the date before the first space is compared.
    long day = DayOf(r.time.substr(0, r.time.find(' ')));
    if (from >= 0 && day >= 0 && day < from) continue;
    if (to >= 0 && day >= 0 && day > to) continue;
    out += r.number + "*" + r.time + "^" + r.content + "[$$]";
  }
  return out;
}

std::string Store::ConsumerLog(const Fields& f) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckRecords(f, &acc);
  if (!bad.empty()) return bad;
  std::string out = "4|";
  size_t listed = 0;
  // Walks backwards so the newest sends come first, and stops after 500 of this account's records.
  for (auto it = sent_.rbegin(); it != sent_.rend() && listed < kMaxLogRecords; ++it) {
    if (it->user != acc->name) continue;
    ++listed;
    const char* sep = "[**]";
    out += std::to_string(it->id) + sep + std::to_string(it->numbers.size()) + sep + it->text + sep +
           it->status + sep + (it->mms ? KindMms() : KindSms()) + sep + it->mmsFile + sep + it->time + "[$$]";
  }
  return out;
}

std::string Store::NumberList(const Fields& f) {
  std::lock_guard<std::mutex> lock(mu_);
  Account* acc = nullptr;
  std::string bad = CheckRecords(f, &acc);
  if (!bad.empty()) return bad;
  std::string id = Field(f, "id");
  std::string out = "4|";
  for (const SendRecord& r : sent_) {
    // The id is compared as text against the decimal record id, so "x" or "01001" matches nothing
    // and gets just "4|".
    if (r.user != acc->name || std::to_string(r.id) != id) continue;
    for (const std::string& n : r.numbers) out += n + "|";
  }
  return out;
}

bool Store::MmsFile(const std::string& name, std::string* bytes) {
  // The name is checked before the lock and before any lookup, so a name with path parts never
  // reaches the directory.
  if (!IsSafeFileName(name)) return false;
  std::lock_guard<std::mutex> lock(mu_);
  auto it = mmsFiles_.find(name);
  if (it != mmsFiles_.end()) {
    *bytes = it->second;
    return true;
  }
  if (mmsDir_.empty()) return false;
  // Files not held in memory are looked up in the MMS directory, as files written there by an
  // earlier run would be.
  return safefile::ReadFile(mmsDir_ + "/" + name, bytes);
}

bool Store::FindAccount(const std::string& name, Account* out) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Account& a : accounts_)
    if (a.name == name) {
      *out = a;
      return true;
    }
  return false;
}

std::vector<SendRecord> Store::Records() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

}  // namespace standin
