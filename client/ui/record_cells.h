#pragma once
// Cells of the record lists: the service's GBK text shown on one line, capped.
#include <QString>

#include <string_view>

namespace recordcells {

// Characters a cell or label shows of a text from outside.
constexpr int kShownChars = 500;

// The text on one line (line breaks become blanks), at most kShownChars characters.
QString Shown(std::string_view gbkText);

}  // namespace recordcells
