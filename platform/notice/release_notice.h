#pragma once
// The service's release notice "softweb/message.txt" (GBK text, lines of Name=Value) and
// the notice store, section "Notice_info" of "Notice_info.ini". Shared by the client and
// the updater, which decide by the same version rule.
#include <functional>
#include <string>
#include <vector>

#include "ini_store.h"

namespace notice {

// Largest notice body either program takes from the service.
constexpr long long kMaxNoticeBytes = 64 * 1024;
// Longest value the store keeps; a longer one is cut there, never inside a character.
constexpr size_t kMaxStoredValue = 4096;
// Pairs the store keeps beside the suite's own keys ("Version", "Notice", "Noticecontent",
// "mmstosms"): those of the last notice stored, the first ones in line order.
constexpr size_t kMaxCarriedPairs = 64;

// The first kMaxStoredValue bytes of a GBK value, ending on a whole character.
std::string StoredValue(const std::string& value);

// Bytes up to and including the blank (blanks and control characters) removed at both ends.
std::string Trim(const std::string& text);

// Cuts at CR LF, a lone CR or a lone LF; empty lines are kept. An empty text has no lines.
std::vector<std::string> SplitLines(const std::string& text);

// Text before the first "=" (the whole line when it has none), and the text after it
// ("" when it has none).
std::string NameOf(const std::string& line);
std::string ValueOf(const std::string& line);

class ReleaseNotice {
 public:
  ReleaseNotice() = default;
  // Trims the whole body, then cuts it into lines.
  static ReleaseNotice Parse(const std::string& body);

  const std::vector<std::string>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }

  // Value of the first line whose (untrimmed) name equals name without regard to ASCII
  // letter case; "" when no line has it. Storing takes the same line (see StorePairs).
  std::string Value(const std::string& name) const;
  bool Has(const std::string& name) const;

  // Something to decide on: not empty, and a "Version" line with a value that is not blank.
  bool Usable() const;

  // The notice text is the value of the fourth line, whatever its name.
  bool HasText() const { return lines_.size() >= 4; }
  std::string Text() const { return HasText() ? ValueOf(lines_[3]) : std::string(); }

 private:
  // Index of the line that Value takes for name; npos when none.
  size_t Find(const std::string& name) const;

  std::vector<std::string> lines_;
};

// True when an upgrade is due: the trimmed texts differ (exact, byte for byte, with case).
bool UpgradeDue(const std::string& storedVersion, const std::string& noticeVersion);

// Whether a notice line may go into the store: it has "=", its trimmed name is not empty
// and does not begin with "[" or ";" (which the INI file would read as a section or a comment).
bool StorableLine(const std::string& line);

// Which pairs a program stores, by the untrimmed name (exact, with case).
bool KeptWhenDeclined(const std::string& rawName);  // all but "Version"
bool KeptByUpdater(const std::string& rawName);     // all but "Notice" and "Noticecontent"

class NoticeStore {
 public:
  static const char kSection[];  // "Notice_info"

  NoticeStore() = default;
  // Loads the file (a missing file gives an empty store) and remembers its path. A file
  // that exists but cannot be read gives false and leaves the store Unreadable.
  bool Load(const std::string& path, std::string* err = nullptr);
  // Saves the whole store to the remembered path; refused while Unreadable.
  bool Save(std::string* err = nullptr) const;
  bool Unreadable() const { return ini_.Unreadable(); }
  const std::string& Path() const { return path_; }

  bool Has(const std::string& key) const;
  std::string Read(const std::string& key) const;  // "" when missing
  void Write(const std::string& key, const std::string& value);  // value cut by StoredValue

  // Every storable line, in line order, whose raw name `keep` accepts (all when keep is
  // empty): key := trimmed name, value := trimmed value. Of lines with the same key, the
  // one that Value finds for it is stored, else the first: what is compared is what is
  // stored. Keys other than the suite's own that this notice does not send are removed,
  // and at most kMaxCarriedPairs of them are kept. Not saved.
  void StorePairs(const ReleaseNotice& n, const std::function<bool(const std::string&)>& keep = {});

  const IniStore& Ini() const { return ini_; }

 private:
  IniStore ini_;
  std::string path_;
};

}  // namespace notice
