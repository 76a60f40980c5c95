#pragma once
// CompanyIni: the client's one store of "Company_Info.ini" beside the executable, kept for
// the whole run. Every change is saved to the file at once; a save that fails leaves both
// the file and the store as they were before that change, and the caller hears of it.
// A file that exists but cannot be read gives an empty store that is never saved over it.
#include <string>
#include <utility>
#include <vector>

#include "ini_store.h"

class CompanyIni {
 public:
  // Loads the file (a missing or unreadable file gives an empty store).
  explicit CompanyIni(std::string path);
  // ExecutableFolder() + "/Company_Info.ini".
  static std::string DefaultPath();

  const std::string& Path() const { return path_; }
  const IniStore& Store() const { return store_; }
  // Reads the file again (used only at start; the store is otherwise the truth).
  bool Reload(std::string* err = nullptr);
  // The file exists but could not be read: every write fails and nothing is saved.
  bool Unreadable() const { return store_.Unreadable(); }
  const std::string& ReadError() const { return readError_; }

  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& def) const {
    return store_.ReadString(section, name, def);
  }
  bool SectionExists(const std::string& section) const { return store_.SectionExists(section); }
  bool ValueExists(const std::string& section, const std::string& name) const {
    return store_.ValueExists(section, name);
  }
  std::vector<std::string> ReadSectionLines(const std::string& section) const {
    return store_.ReadSectionLines(section);
  }
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      const std::string& section) const {
    return store_.ReadSectionValues(section);
  }
  bool ValueAt(const std::string& section, size_t index, std::string* value) const {
    return store_.ValueAt(section, index, value);
  }

  // Writes one key and saves. False (store and file unchanged, *err set) when the save fails.
  bool WriteString(const std::string& section, const std::string& name, const std::string& value,
                   std::string* err = nullptr);
  // Writes several keys of one section in order, then saves once (e.g. "Skin_index" then
  // "Skin_name"). On failure none of them stays.
  bool WriteValues(const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   std::string* err = nullptr);

  // Section "Service_Host": base addresses, "http://" or "https://" with a host and ending
  // in "/". A missing or malformed value gives "".
  std::string Line1() const;
  std::string Line2() const;
  std::string Download() const;
  // Base address of a line choice: 0 -> Line1, 1 -> Line2, anything else -> "".
  std::string ServiceHost(int lineIndex) const;

  // True for a base address the client can use (see Service_Host above).
  static bool IsBaseAddress(const std::string& value);

 private:
  std::string HostValue(const char* key) const;

  std::string path_;
  IniStore store_;
  std::string readError_;
};

// The client's store; null until the login window creates it.
CompanyIni* CurrentCompanyIni();
void SetCurrentCompanyIni(CompanyIni* ini);
