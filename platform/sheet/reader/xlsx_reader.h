#pragma once
// The .xlsx half of the sheet parsers: the first worksheet of a zip package held in memory.
#include <string>

#include "sheet_parse.h"

namespace sheet {

bool ReadXlsx(const std::string& zipBytes, const CellSink& sink, ParseError* error, const Limits& limits);

}  // namespace sheet
