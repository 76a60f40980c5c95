/*
 * Decodes the server's login reply into a code with its balance or message, picks the contact
 * memo's height and the window's upward shift from a line count, joins contact values into memo
 * lines, checks a link text, and reads the login window's settings from an IniStore. The functions
 * share no state and need no call order.
 */
#include "login_logic.h"

#include <strings.h>

#include "fun_common.h"
#include "http_client.h"
#include "ini_store.h"

const char kTimeoutMessage[] =
    "\xc1\xac\xbd\xd3\xb7\xfe\xce\xf1\xc6\xf7\xb3\xac\xca\xb1\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9"
    "\xcd\xf8\xc2\xe7\xa3\xa1";

const char kNotUnderstoodMessage[] = "\xce\xde\xb7\xa8\xca\xb6\xb1\xf0\xb7\xfe\xce\xf1\xc6\xf7\xb5\xc4\xd3\xa6\xb4\xf0\xa3\xac\xc7\xeb\xc9\xd4\xba\xf3\xd4\xd9\xca\xd4\xa3\xa1";

LoginReply DecodeLoginReply(const std::string& reply) {
  // Example: "3|12.50" splits into "3" and "12.50" and decodes as Connected with balance "12.50";
  // a reply that splits into no fields leaves the code empty and falls to Unknown.
  std::vector<std::string> f = SplitByDelimiter(reply, "|");
  const std::string code = f.empty() ? std::string() : f[0];
  const std::string field1 = f.size() > 1 ? f[1] : std::string();
  LoginReply r;
  if (code == "3") {
    r.code = LoginCode::Connected;
    r.balance = field1;
  } else if (code == "1") {
    r.code = LoginCode::WrongPassword;
  } else if (code == "2") {
    r.code = LoginCode::Disabled;
  } else if (code == "error") {
    r.code = LoginCode::Failed;
    // A bare "error", or "error|" with an empty second field, gives the time-out message;
    // "error|text" passes the server's text through.
    r.message = field1.empty() ? std::string(kTimeoutMessage) : field1;
  } else {
    r.code = LoginCode::Unknown;
    r.message = kNotUnderstoodMessage;
  }
  return r;
}

ContactLayout ContactLayoutFor(size_t lines) {
  static const ContactLayout kTable[] = {{0, 120}, {15, 105}, {45, 75}, {75, 45}, {105, 15}, {120, 0}};
  // Counts from 5 up share the last row, so 7 lines give a 120 memo and no shrink; in every row
  // the two numbers add up to 120.
  return kTable[lines < 5 ? lines : 5];
}

std::vector<std::string> ContactMemoLines(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (size_t i = 0; i < values.size(); ++i) {
    out.push_back(values[i]);
    // Blank lines go only between values, so three values give five lines and a single value gives
    // one.
    if (i + 1 < values.size()) out.emplace_back();
  }
  return out;
}

bool ReadBrandCaption(const IniStore& ini, std::string* caption) {
  return ini.ValueAt("Create_Form_Caption", 0, caption);
}

std::vector<std::string> ReadContactLines(const IniStore& ini) {
  std::vector<std::string> out;
  // Only the values are kept, in the order the section returns them; the keys are dropped.
  for (const auto& entry : ini.ReadSectionValues("Contact")) out.push_back(entry.second);
  return out;
}

LinkSetting ReadLinkSetting(const IniStore& ini) {
  LinkSetting s;
  // The key "Url" decides whether the link shows, but the address comes from the section's first
  // value, whichever key holds it.
  if (!ini.ValueExists("Contact_Url", "Url")) return s;
  if (IniStore::Trim(StripLineBreaks(ini.ReadString("Contact_Url", "Url", ""))).empty()) return s;
  s.show = ini.ValueAt("Contact_Url", 0, &s.url);
  return s;
}

int ReadSkinSetting(const IniStore& ini) {
  std::string first;
  int n = 0;
  // Examples: "-1" gives 0, "19" gives 19, "20" and "-2" give -1, and "abc" gives -1.
  if (!ini.ValueAt("Create_Skin", 0, &first) || !IniStore::ParseInteger(first, &n)) return -1;
  if (n == -1) return 0;
  if (n < 0 || n >= kSkinCount) return -1;
  return n;
}

LineSetting ReadLineSetting(const IniStore& ini) {
  LineSetting s;
  std::string first;
  if (!ini.ValueAt("Create_Line", 0, &first) || !IniStore::ParseInteger(first, &s.index)) {
    s.index = -1;
    return s;
  }
  s.haveIndex = true;
  // -1 maps to 0 as in the skin setting, but no upper bound is checked here, so callers must
  // range-check the index.
  if (s.index == -1) s.index = 0;
  s.haveName = ini.ValueAt("Create_Line", 1, &s.name);
  return s;
}

std::string LinkTarget(const std::string& text) {
  std::string t = IniStore::Trim(StripLineBreaks(text));
  if (t.empty()) return std::string();
  size_t colon = t.find("://");
  if (colon == std::string::npos) {
    // A bare host: no other scheme may hide in front ("mailto:", "javascript:").
    size_t sep = t.find_first_of(":/?#");
    // Traced: in "host:8080/x" both searches stop at '/', so the port is kept. In "host:8080" both
    // find nothing, so it is kept too. In "mailto:a@b" the first non-digit is 'a' while no '/',
    // '?' or '#' follows, so it is rejected.
    if (sep != std::string::npos && t[sep] == ':' && t.find_first_not_of("0123456789", sep + 1) !=
                                                          t.find_first_of("/?#", sep + 1))
      return std::string();
    t = "http://" + t;
  } else if (strncasecmp(t.c_str(), "http://", 7) != 0 && strncasecmp(t.c_str(), "https://", 8) != 0) {
    return std::string();
  }
  http::Address a;
  if (!http::ParseAddress(t, &a) || a.host.empty()) return std::string();
  // Any space, control byte or DEL anywhere rejects the text, even where the address parser
  // accepted it.
  for (unsigned char c : t)
    if (c <= ' ' || c == 0x7f) return std::string();
  return t;
}
