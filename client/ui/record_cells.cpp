#include "record_cells.h"

#include <algorithm>

#include "gbk.h"

namespace recordcells {

QString Shown(std::string_view gbkText) {
  // Only what is shown is converted: a cell may hold megabytes.
  const size_t take = std::min(gbkText.size(), static_cast<size_t>(kShownChars) * 2);
  QString t = gbk::ToUnicode(std::string(gbkText.substr(0, take)));
  if (t.size() > kShownChars) t.truncate(kShownChars);
  for (QChar& c : t)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
  return t;
}

}  // namespace recordcells
