#pragma once
// The .xlsx half of the sheet layer: the first worksheet of a zip package held in memory.
#include <string>

#include "sheet_reader.h"

namespace sheet {

bool ReadXlsx(const std::string& zipBytes, const CellVisitor& visit, std::string* error, const Limits& limits);

}  // namespace sheet
