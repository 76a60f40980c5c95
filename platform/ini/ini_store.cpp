/*
 * Keeps an INI file as an ordered list of sections, each an ordered list of trimmed entry lines
 * stored as "name=value" text, so reads split a line when asked and writes replace whole lines.
 * LoadText builds the list, and Find and FindKey do case-blind linear searches that return the
 * first match; every read and write goes through them. LoadFile and SaveFile share the unreadable_
 * flag: a failed load sets it and SaveFile then refuses, so a file that could not be read is not
 * overwritten by content that did not come from it.
 */
#include "ini_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "safe_file.h"

namespace {


// Name of an entry line: the text before its first "="; "" without one.
std::string NameOfLine(const std::string& line) {
  // The name is not trimmed here; "a=b=c" gives "a".
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

}  // namespace

IniStore::IniStore() = default;

// Bytes are compared unsigned, so only bytes 0x00 to 0x20 are trimmed and GBK bytes from 0x80 up
// are never taken for blanks.
std::string IniStore::Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string IniStore::ValueOfLine(const std::string& line) {
  size_t eq = line.find('=');
  // A bare "abc" gives "bc" and a bare "x" gives ""; with "=", "k=v=w" gives "v=w".
  if (eq == std::string::npos) return line.size() > 1 ? line.substr(1) : std::string();
  return line.substr(eq + 1);
}

bool IniStore::ParseInteger(const std::string& text, int* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // An empty text or a lone sign is not a number; spaces are never accepted.
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // The cap at INT_MAX + 1 after each digit keeps v inside long long and still lets
    // "-2147483648" through; "2147483648" passes the loop and fails below as positive.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *out = static_cast<int>(v);
  return true;
}

void IniStore::Clear() { sections_.clear(); }

void IniStore::LoadText(const std::string& text) {
  // Built in a local list and moved into sections_ only at the end, so the whole content is
  // replaced at once.
  std::vector<Section> sections;
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string raw = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) {
      pos = text.size();
    } else {
      pos = end + 1;
      // CR LF is one break, a lone CR or LF one each: "a\r\n\nb" gives "a", "" and "b".
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    // line is non-empty here, so back() is valid; "[]" opens a section named "".
    if (line[0] == '[' && line.back() == ']' && line.size() >= 2) {
      sections.push_back(Section{Trim(line.substr(1, line.size() - 2)), {}});
      // current always points at the last section pushed and is re-pointed after each push_back,
      // because growth can move the elements.
      current = &sections.back();
      continue;
    }
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      current->lines.push_back(line);
    else
      current->lines.push_back(Trim(line.substr(0, eq)) + "=" + Trim(line.substr(eq + 1)));
  }
  sections_ = std::move(sections);
}

bool IniStore::LoadFile(const std::string& path, std::string* err) {
  struct stat st;
  // Only ENOENT counts as a missing file; any other stat failure goes on to the read, which
  // reports its own error.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    sections_.clear();
    unreadable_ = false;
    return true;
  }
  std::string data;
  if (!safefile::ReadRegularFile(path, kMaxFileBytes, true, &data)) {
    if (err)
      *err = errno == EFBIG ? path + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"
                            : "cannot read " + path + ": " + std::strerror(errno);
    // sections_ is left as it was before the call.
    unreadable_ = true;
    return false;
  }
  LoadText(data);
  unreadable_ = false;
  return true;
}

const IniStore::Section* IniStore::Find(const std::string& section) const {
  for (const Section& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

IniStore::Section* IniStore::Find(const std::string& section) {
  for (Section& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

long IniStore::FindKey(const Section& s, const std::string& name) {
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const std::string& line = s.lines[i];
    size_t eq = line.find('=');
    // Only lines with "=" can match; a bare line never matches any name, even "".
    if (eq != std::string::npos && SameName(line.substr(0, eq), name)) return static_cast<long>(i);
  }
  return -1;
}

std::string IniStore::ReadString(const std::string& section, const std::string& name,
                                 const std::string& def) const {
  const Section* s = Find(section);
  if (!s) return def;
  long i = FindKey(*s, name);
  return i < 0 ? def : ValueOfLine(s->lines[static_cast<size_t>(i)]);
}

int IniStore::ReadInteger(const std::string& section, const std::string& name, int def) const {
  int v = 0;
  // A missing key gives "", which ParseInteger rejects, so def comes back.
  return ParseInteger(ReadString(section, name, std::string()), &v) ? v : def;
}

bool IniStore::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool IniStore::ValueExists(const std::string& section, const std::string& name) const {
  const Section* s = Find(section);
  return s && FindKey(*s, name) >= 0;
}

std::vector<std::string> IniStore::ReadSection(const std::string& section) const {
  std::vector<std::string> names;
  if (const Section* s = Find(section))
    for (const std::string& line : s->lines) names.push_back(NameOfLine(line));
  return names;
}

std::vector<std::pair<std::string, std::string>> IniStore::ReadSectionValues(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> values;
  if (const Section* s = Find(section))
    for (const std::string& line : s->lines) values.emplace_back(NameOfLine(line), ValueOfLine(line));
  return values;
}

std::vector<std::string> IniStore::ReadSectionLines(const std::string& section) const {
  const Section* s = Find(section);
  return s ? s->lines : std::vector<std::string>();
}

std::vector<std::string> IniStore::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

bool IniStore::ValueAt(const std::string& section, size_t index, std::string* value) const {
  const Section* s = Find(section);
  if (!s || index >= s->lines.size()) return false;
  *value = ValueOfLine(s->lines[index]);
  return true;
}

void IniStore::WriteString(const std::string& section, const std::string& name,
                           const std::string& value) {
  Section* s = Find(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    // A new section takes the name exactly as passed.
    s = &sections_.back();
  }
  long i = FindKey(*s, name);
  // Name and value are stored untrimmed; only the first matching entry is replaced and later
  // duplicates stay.
  if (i >= 0)
    s->lines[static_cast<size_t>(i)] = name + "=" + value;
  else
    s->lines.push_back(name + "=" + value);
}

void IniStore::WriteInteger(const std::string& section, const std::string& name, int value) {
  WriteString(section, name, std::to_string(value));
}

void IniStore::DeleteKeys(const std::string& section, const std::function<bool(const std::string& name)>& drop) {
  Section* s = Find(section);
  if (!s) return;
  std::vector<std::string> kept;
  // Lines are moved, not copied, into kept; drop sees "" for a bare line.
  for (std::string& line : s->lines) {
    if (!drop(NameOfLine(line))) kept.push_back(std::move(line));
  }
  s->lines = std::move(kept);
}

std::string IniStore::SaveText() const {
  std::string out;
  for (const Section& s : sections_) {
    // A section "A" holding "k=v" becomes "[A]\r\nk=v\r\n\r\n".
    out += "[" + s.name + "]\r\n";
    for (const std::string& line : s.lines) out += line + "\r\n";
    out += "\r\n";
  }
  return out;
}

bool IniStore::SaveFile(const std::string& path, std::string* err) const {
  if (unreadable_) {
    if (err) *err = path + " could not be read; it is not saved over";
    return false;
  }
  return safefile::WriteFile(path, SaveText(), err);
}

bool IniStore::SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only ASCII A to Z are folded; every other byte, GBK included, must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
