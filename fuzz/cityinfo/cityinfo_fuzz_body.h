#pragma once
// One run of the city-list reader on untrusted bytes, with its promises checked: what it
// accepts keeps within the caps, no name keeps a bracket, and a list of clean names written
// back in the file's form reads back the same. Shared by the libFuzzer target and the corpus
// replay test.
#include <cstdint>
#include <string>
#include <vector>

#include "gbk_scan.h"
#include "number_lookup.h"

namespace cityinfo_fuzz {

// True when a bracket stands in NAME as a character of its own (not as a trail byte).
inline bool HasBracket(const std::string& name) {
  for (size_t i = 0; i < name.size(); i += gbk::CharLen(name, i))
    if (name[i] == '[' || name[i] == ']') return true;
  return false;
}

// True when NAME ends in the middle of a character (a lead byte with nothing after it),
// which would take the next byte of the file when written back.
inline bool EndsInsideACharacter(const std::string& name) {
  size_t i = 0, last = 0;
  while (i < name.size()) {
    last = i;
    i += gbk::CharLen(name, i);
  }
  const unsigned char c = name.empty() ? 0 : static_cast<unsigned char>(name[last]);
  return !name.empty() && last == name.size() - 1 && c > 0x80 && c < 0xFF;
}

// The file's written form: each province in brackets, then "#" and each city in brackets.
inline std::string Written(const std::vector<lookup::Province>& provinces) {
  std::string out;
  for (const lookup::Province& p : provinces) {
    out += "[" + p.name + "]";
    for (const std::string& c : p.cities) out += "#[" + c + "]";
  }
  return out;
}

// "" when every promise holds, else the broken one.
inline std::string Check(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<lookup::Province> provinces;
  if (!lookup::CityInfoWithinCaps(text, &provinces)) {
    if (static_cast<int64_t>(size) <= lookup::kCityInfoCap &&
        lookup::NameCount(lookup::ParseCityInfo(text)) <= lookup::kMaxCityNames)
      return "refused within the caps";
    return "";
  }
  if (lookup::NameCount(provinces) > lookup::kMaxCityNames) return "more names than the cap";
  bool clean = true;
  for (const lookup::Province& p : provinces) {
    if (HasBracket(p.name)) return "a bracket left in a province";
    clean = clean && !EndsInsideACharacter(p.name);
    for (const std::string& c : p.cities) {
      if (HasBracket(c)) return "a bracket left in a city";
      clean = clean && !EndsInsideACharacter(c);
    }
  }
  if (!clean || provinces.empty()) return "";
  const std::vector<lookup::Province> again = lookup::ParseCityInfo(Written(provinces));
  if (again.size() != provinces.size()) return "written back, another number of provinces";
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i].name != provinces[i].name || again[i].cities != provinces[i].cities)
      return "written back, another province or city";
  return "";
}

}  // namespace cityinfo_fuzz
