#pragma once
// In-memory INI store (all text GBK bytes).
//
// Reading: every line is trimmed (bytes up to and including the space); empty lines,
// lines beginning with ";" and lines before the first "[section]" line are dropped;
// spaces around the first "=" of an entry are removed. Section and key names match
// without regard to ASCII letter case. A duplicated section is read from its first copy.
// Lines split at CR LF, LF or CR.
//
// Writing: an existing key gets its value replaced in place, a new key goes to the end of
// its section, a new section to the end of the store.
//
// Saving: each section as "[name]", its entry lines in order, then one empty line; every
// line ends in CR LF. Comments and blank lines of the loaded text are not kept.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class IniStore {
 public:
  IniStore();

  // Settings files are small: a larger one is no settings file and is not read.
  static constexpr int64_t kMaxFileBytes = int64_t{1} << 20;

  // Replaces the content with the file's. A missing file gives an empty store and true;
  // a file that exists but cannot be read (unreadable, a folder, a FIFO, larger than
  // kMaxFileBytes) gives false, *err set, the content unchanged, and the store marked
  // Unreadable.
  bool LoadFile(const std::string& path, std::string* err = nullptr);
  // True after a LoadFile that failed: the store does not hold what its file holds, and
  // SaveFile refuses to write it over the file.
  bool Unreadable() const { return unreadable_; }
  void LoadText(const std::string& text);
  void Clear();

  // Value of the first entry named `name`; def when the section or key is missing.
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& def) const;
  // The value as a decimal integer (optional sign); def when missing or not an integer.
  int ReadInteger(const std::string& section, const std::string& name, int def) const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& name) const;

  // Names of the section's entries in order ("" for an entry without "=").
  std::vector<std::string> ReadSection(const std::string& section) const;
  // (name, value) of every entry in order; value by position (see ValueOfLine).
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      const std::string& section) const;
  // The entry lines of the section as stored ("name=value" or a bare line); empty when missing.
  std::vector<std::string> ReadSectionLines(const std::string& section) const;
  // Names of all sections in order (duplicates included).
  std::vector<std::string> ReadSections() const;

  // Value of the index-th entry of the section, whatever its key; false when absent.
  bool ValueAt(const std::string& section, size_t index, std::string* value) const;

  void WriteString(const std::string& section, const std::string& name, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& name, int value);
  // Removes the section's entries whose name drop accepts, in one pass.
  void DeleteKeys(const std::string& section, const std::function<bool(const std::string& name)>& drop);

  std::string SaveText() const;
  // Whole store to the file through a temporary file and a rename; a failure leaves the
  // old file whole and gives false with *err set. Refused while Unreadable.
  bool SaveFile(const std::string& path, std::string* err = nullptr) const;

  // The value of one entry line: the text after its first "="; a line without "=" gives
  // the line from its second byte on.
  static std::string ValueOfLine(const std::string& line);
  // Decimal integer with an optional sign, no other bytes; false on overflow or anything else.
  static bool ParseInteger(const std::string& text, int* out);
  // Bytes up to and including the space removed from both ends.
  static std::string Trim(const std::string& text);
  // Names compare without regard to ASCII case.
  static bool SameName(const std::string& a, const std::string& b);

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  const Section* Find(const std::string& section) const;
  Section* Find(const std::string& section);
  static long FindKey(const Section& s, const std::string& name);

  std::vector<Section> sections_;
  bool unreadable_ = false;
};
