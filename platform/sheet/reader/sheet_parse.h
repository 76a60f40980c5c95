#pragma once
// The parsers the sheet reader process runs on a workbook: FreeXL for .xls, our own reader
// (libarchive, libxml2) for .xlsx, chosen by the file's first bytes.
#include <cstdint>
#include <functional>
#include <string>

#include "sheet_reader.h"

namespace sheet {

enum class Kind { Unknown, Xls, Xlsx };

// The kind the first bytes of a file announce.
Kind Sniff(const std::string& head);

// The text a numeric cell shows.
std::string NumberText(double value);

// Why a parse stopped: the first failure found, and its text.
struct ParseError {
  Failure kind = Failure::None;
  std::string text;
};
// Sets *error to a damaged workbook (Bad) or to a limit passed (Over), unless it holds a
// failure already; false either way.
bool Bad(ParseError* error, const std::string& text);
bool Over(ParseError* error, const std::string& text);

// Takes a non-empty cell; false stops the parse (having set the error).
using CellSink = std::function<bool(uint32_t row, uint32_t col, const std::string& text)>;

// Hands the non-empty cells of the first sheet of the workbook open at FD to SINK, in the
// file's order, within the limits of the file (the cells and their text together included).
// False with *error when the file is no regular file, no workbook, damaged or over a limit.
bool ParseFirstSheet(int fd, const CellSink& sink, ParseError* error, const Limits& limits);

}  // namespace sheet
