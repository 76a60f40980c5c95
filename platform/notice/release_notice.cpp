#include "release_notice.h"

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

std::string ReleaseNotice::Value(const std::string& name) const {
  for (const std::string& line : lines_) {
    if (line.find('=') != std::string::npos && IniStore::SameName(NameOf(line), name)) {
      return ValueOf(line);
    }
  }
  return std::string();
}

bool ReleaseNotice::Has(const std::string& name) const {
  for (const std::string& line : lines_) {
    if (line.find('=') != std::string::npos && IniStore::SameName(NameOf(line), name)) return true;
  }
  return false;
}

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
    size_t next = end + gbk::CharLen(value, end);
    if (next > kMaxStoredValue) break;
    end = next;
  }
  return value.substr(0, end);
}

void NoticeStore::Write(const std::string& key, const std::string& value) {
  ini_.WriteString(kSection, key, StoredValue(value));
}

void NoticeStore::StorePairs(const ReleaseNotice& n,
                             const std::function<bool(const std::string&)>& keep) {
  for (const std::string& line : n.Lines()) {
    if (!StorableLine(line)) continue;
    std::string raw = NameOf(line);
    if (keep && !keep(raw)) continue;
    Write(Trim(raw), Trim(ValueOf(line)));
  }
}

}  // namespace notice
