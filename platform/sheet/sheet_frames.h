#pragma once
// What passes between the sheet reader process and its parent: the limits on its command
// line, and on its standard output one frame per non-empty cell, then one end frame.
//   cell: 'C', row (u32), column (u32), text length (u32), the text
//   end:  'D' (read whole) or 'F' (failed), the Failure (u8), message length (u32), the message
// Numbers are little-endian. The parent checks every field: anything else is a broken stream.
#include <cstdint>
#include <string>
#include <vector>

#include "sheet_reader.h"

namespace sheet {

constexpr uint32_t kMaxRows = 1048576;  // the largest sheet of either kind
constexpr uint32_t kMaxCols = 16384;
constexpr uint32_t kMaxCellText = 1u << 20;  // one cell's text
constexpr uint32_t kMaxMessage = 1024;       // an end frame's message

void AppendCell(std::string* out, uint32_t row, uint32_t col, const std::string& text);
void AppendEnd(std::string* out, Failure failure, const std::string& message);

// The limits as the reader's arguments, and back. False for any argument that is not one of
// them with a whole number.
std::vector<std::string> LimitArguments(const Limits& limits);
bool ParseLimitArguments(int argc, const char* const* argv, Limits* limits);

// Checks and takes apart the frames as they arrive, visiting each cell whole.
class FrameDecoder {
 public:
  explicit FrameDecoder(const Limits& limits) : limits_(limits) {}
  // False once the stream breaks the framing or the cell and text totals; error() says why.
  bool Feed(const char* data, size_t size, const CellVisitor& visit);
  bool Ended() const { return ended_; }      // the end frame arrived whole
  Failure EndFailure() const { return endFailure_; }  // None after 'D'
  const std::string& Message() const { return message_; }
  const std::string& Error() const { return error_; }

 private:
  bool Broken(const char* why);
  void Complete(const CellVisitor& visit);

  Limits limits_;
  std::string header_;  // the fixed part of the frame under way
  std::string body_;    // its text so far
  uint32_t bodySize_ = 0;
  bool inBody_ = false;
  uint64_t cells_ = 0;
  uint64_t textBytes_ = 0;
  bool ended_ = false;
  bool broken_ = false;
  Failure endFailure_ = Failure::None;
  std::string message_;
  std::string error_;
};

}  // namespace sheet
