#pragma once
// One run of the INI store on untrusted bytes, with its promises checked: what it read saves
// and reads back into the same text, a written key reads back through a save, and an integer
// it accepts is the one its text names. Shared by the libFuzzer target and the corpus replay test.
#include <cstdint>
#include <string>

#include "ini_store.h"

namespace ini_fuzz {

// "" when every promise holds, else the broken one.
inline std::string Check(const uint8_t* data, size_t size) {
  IniStore ini;
  ini.LoadText(std::string(reinterpret_cast<const char*>(data), size));
  const std::string saved = ini.SaveText();
  IniStore again;
  again.LoadText(saved);
  if (again.SaveText() != saved) return "saved and read again, another text";
  if (again.ReadSections() != ini.ReadSections()) return "saved and read again, other sections";

  for (const std::string& section : ini.ReadSections()) {
    for (const auto& entry : ini.ReadSectionValues(section)) {
      int v = 0;
      if (IniStore::ParseInteger(entry.second, &v)) {
        int back = 0;
        if (!IniStore::ParseInteger(std::to_string(v), &back) || back != v) return "an integer read back as another";
        const std::string& t = entry.second;
        const size_t digits = t.find_first_not_of("+-") == 1 ? 1 : 0;
        if (t.find_first_not_of("0123456789", digits) != std::string::npos) return "an integer of other bytes";
      }
    }
  }

  // A choice saved as the client saves one is read back, also after a save.
  ini.WriteString("Create_Line", "line_index", "1");
  ini.WriteString("Create_Line", "line_name", "line");
  if (ini.ReadString("create_line", "LINE_INDEX", "") != "1") return "a written key not read back";
  IniStore reread;
  reread.LoadText(ini.SaveText());
  if (reread.ReadString("Create_Line", "line_index", "") != "1" ||
      reread.ReadString("Create_Line", "line_name", "") != "line")
    return "a written key lost in the save";
  return "";
}

}  // namespace ini_fuzz
