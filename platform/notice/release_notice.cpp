/*
 * Reads a release notice as lines of Name=Value and copies chosen pairs of it into section
 * "Notice_info" of an INI store. Parse trims the body and cuts it with SplitLines. Value, Has and
 * Usable all go through Find, and StorePairs picks for each key the same line Find would, so what
 * is compared is what is stored. Every Write cuts its value with StoredValue, and nothing reaches
 * the file until Save, which uses the path Load remembered.
 */
#include "release_notice.h"

#include <map>
#include <set>

#include "gbk.h"

namespace notice {

const char NoticeStore::kSection[] = "Notice_info";

std::string Trim(const std::string& text) { return IniStore::Trim(text); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      // A CR followed by LF is one break: the LF is skipped, so "a\r\nb" gives "a", "b" and not
      // "a", "", "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // A final line break does not open another line.
  char last = text.back();
  if (last != '\r' && last != '\n') lines.push_back(cur);
  return lines;
}

std::string NameOf(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string ValueOf(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

ReleaseNotice ReleaseNotice::Parse(const std::string& body) {
  ReleaseNotice n;
  n.lines_ = SplitLines(Trim(body));
  return n;
}

size_t ReleaseNotice::Find(const std::string& name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Only lines with "=" count, so a bare "Version" line is never found although NameOf returns
    // it whole; the first match wins.
    if (lines_[i].find('=') != std::string::npos && IniStore::SameName(NameOf(lines_[i]), name)) return i;
  }
  return std::string::npos;
}

std::string ReleaseNotice::Value(const std::string& name) const {
  const size_t i = Find(name);
  return i == std::string::npos ? std::string() : ValueOf(lines_[i]);
}

bool ReleaseNotice::Has(const std::string& name) const { return Find(name) != std::string::npos; }

bool ReleaseNotice::Usable() const { return !Empty() && !Trim(Value("Version")).empty(); }

bool UpgradeDue(const std::string& storedVersion, const std::string& noticeVersion) {
  return Trim(storedVersion) != Trim(noticeVersion);
}

bool StorableLine(const std::string& line) {
  if (line.find('=') == std::string::npos) return false;
  std::string name = Trim(NameOf(line));
  return !name.empty() && name[0] != '[' && name[0] != ';';
}

bool KeptWhenDeclined(const std::string& rawName) { return rawName != "Version"; }

bool KeptByUpdater(const std::string& rawName) {
  return rawName != "Notice" && rawName != "Noticecontent";
}

bool NoticeStore::Load(const std::string& path, std::string* err) {
  path_ = path;
  return ini_.LoadFile(path, err);
}

bool NoticeStore::Save(std::string* err) const { return ini_.SaveFile(path_, err); }

bool NoticeStore::Has(const std::string& key) const { return ini_.ValueExists(kSection, key); }

std::string NoticeStore::Read(const std::string& key) const {
  return ini_.ReadString(kSection, key, "");
}

std::string StoredValue(const std::string& value) {
  if (value.size() <= kMaxStoredValue) return value;
  size_t end = 0;
  while (end < value.size()) {
    // Steps one whole GBK character at a time and stops before one that would cross the limit:
    // 4095 ASCII bytes followed by a two-byte character are cut to 4095 bytes.
    size_t next = end + gbk::CharLen(value, end);
    if (next > kMaxStoredValue) break;
    end = next;
  }
  return value.substr(0, end);
}

void NoticeStore::Write(const std::string& key, const std::string& value) {
  ini_.WriteString(kSection, key, StoredValue(value));
}

namespace {

// Names compare without regard to ASCII case: the folded form is the same for equal names.
std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SuiteKey(const std::string& key) {
  for (const char* own : {"Version", "Notice", "Noticecontent", "mmstosms"}) {
    if (IniStore::SameName(key, own)) return true;
  }
  return false;
}

}  // namespace

void NoticeStore::StorePairs(const ReleaseNotice& n,
                             const std::function<bool(const std::string&)>& keep) {
  // The line Value takes for each (untrimmed) name.
  std::map<std::string, size_t> owner;
  // emplace keeps the first index of a folded name, the same line Find's first match gives.
  for (size_t i = 0; i < n.Lines().size(); ++i) {
    if (n.Lines()[i].find('=') != std::string::npos) owner.emplace(Folded(NameOf(n.Lines()[i])), i);
  }
  std::set<std::string> sent;     // every key of the notice, folded, stored or not
  std::set<std::string> carried;  // the other keys stored, folded
  for (size_t i = 0; i < n.Lines().size(); ++i) {
    const std::string& line = n.Lines()[i];
    if (!StorableLine(line)) continue;
    const std::string raw = NameOf(line);
    const std::string key = Trim(raw);
    const auto found = owner.find(Folded(key));
    // Inserted before keep is asked, so when keep refuses the chosen line, a later line with that
    // key does not take its place.
    const bool fresh = sent.insert(Folded(key)).second;
    if (!(found == owner.end() ? fresh : found->second == i) || (keep && !keep(raw))) continue;
    if (!SuiteKey(key)) {
      // Each folded key gets here at most once, so carried counts distinct keys. Past the cap,
      // later keys are neither written nor kept.
      if (carried.size() >= kMaxCarriedPairs) continue;
      carried.insert(Folded(key));
    }
    Write(key, Trim(ValueOf(line)));
  }
  // Suite keys stay even when this notice lacks them. Any other key stays only if this call wrote
  // it, so keys refused by keep or by the cap are removed as well.
  ini_.DeleteKeys(kSection, [&](const std::string& key) { return !SuiteKey(key) && !carried.count(Folded(key)); });
}

}  // namespace notice
