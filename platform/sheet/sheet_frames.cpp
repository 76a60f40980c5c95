/*
 * Encodes and decodes the byte frames the reader writes, and turns Limits into command-line
 * arguments and back. Each cell frame is 'C', then row, column and text length as little-endian
 * 32-bit values, then the text. One end frame follows: 'D' or 'F', a failure byte, then a length
 * and a message. FrameDecoder accepts the stream in pieces of any size, collecting each header and
 * body across calls. It checks every field against the sheet bounds and its own Limits, and
 * rejects any byte after the end frame.
 */
#include "sheet_frames.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sheet {
namespace {

// One kind byte plus three 32-bit fields.
constexpr size_t kCellHeader = 13;
// One kind byte, one failure byte and one 32-bit length.
constexpr size_t kEndHeader = 6;

void PutU32(std::string* out, uint32_t v) {
  // Least significant byte first: 0x01020304 is written as 04 03 02 01, and GetU32 reads it back
  // the same way.
  const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                     static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  out->append(b, 4);
}

uint32_t GetU32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 | static_cast<uint32_t>(u[2]) << 16 |
         static_cast<uint32_t>(u[3]) << 24;
}

// Exactly one of wide or narrow is set in each entry, which decides whether the value is stored as
// 64 or 32 bits.
struct Field {
  const char* name;
  uint64_t Limits::*wide;
  uint32_t Limits::*narrow;
};
const Field kFields[] = {
    {"--file-bytes=", &Limits::maxFileBytes, nullptr},
    {"--entries=", nullptr, &Limits::maxEntries},
    {"--part-bytes=", &Limits::maxPartBytes, nullptr},
    {"--small-parts-bytes=", &Limits::maxSmallPartsBytes, nullptr},
    {"--cells=", &Limits::maxCells, nullptr},
    {"--strings=", &Limits::maxStrings, nullptr},
    {"--string-bytes=", &Limits::maxStringBytes, nullptr},
    {"--text-bytes=", &Limits::maxTextBytes, nullptr},
    {"--memory=", &Limits::memoryBytes, nullptr},
    {"--cpu=", nullptr, &Limits::cpuSeconds},
    {"--wall=", nullptr, &Limits::wallSeconds},
};

}  // namespace

void AppendCell(std::string* out, uint32_t row, uint32_t col, const std::string& text) {
  out->push_back('C');
  PutU32(out, row);
  PutU32(out, col);
  PutU32(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}

void AppendEnd(std::string* out, Failure failure, const std::string& message) {
  // Messages are cut to kMaxMessage bytes, within the decoder's own check.
  const std::string m = message.substr(0, kMaxMessage);
  out->push_back(failure == Failure::None ? 'D' : 'F');
  out->push_back(static_cast<char>(failure));
  PutU32(out, static_cast<uint32_t>(m.size()));
  out->append(m);
}

std::vector<std::string> LimitArguments(const Limits& limits) {
  std::vector<std::string> out;
  for (const Field& f : kFields)
    out.push_back(f.name + std::to_string(f.wide ? limits.*f.wide : limits.*f.narrow));
  return out;
}

bool ParseLimitArguments(int argc, const char* const* argv, Limits* limits) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const Field* field = nullptr;
    for (const Field& f : kFields)
      if (arg.compare(0, std::strlen(f.name), f.name) == 0) field = &f;
    if (!field) return false;
    const char* begin = arg.data() + std::strlen(field->name);
    const char* end = arg.data() + arg.size();
    uint64_t v = 0;
    auto r = std::from_chars(begin, end, v);
    // An empty number, a sign, or trailing characters such as "--cells=10k" all fail.
    if (r.ec != std::errc() || r.ptr != end || begin == end) return false;
    if (field->wide) {
      limits->*field->wide = v;
    } else {
      // Narrow fields reject values above 32 bits instead of truncating them.
      if (v > UINT32_MAX) return false;
      limits->*field->narrow = static_cast<uint32_t>(v);
    }
  }
  return true;
}

bool FrameDecoder::Broken(const char* why) {
  broken_ = true;
  error_ = why;
  return false;
}

bool FrameDecoder::Feed(const char* data, size_t size, const CellVisitor& visit) {
  size_t i = 0;
  while (i < size) {
    if (broken_) return false;
    if (ended_) return Broken("the reader sent bytes after its end");
    if (!inBody_) {
      // A header split across calls keeps its kind in header_[0]. Only a fresh header reads its
      // kind from the new data.
      const char kind = header_.empty() ? data[i] : header_[0];
      if (kind != 'C' && kind != 'D' && kind != 'F') return Broken("the reader sent an unknown frame");
      const size_t need = kind == 'C' ? kCellHeader : kEndHeader;
      const size_t take = std::min(need - header_.size(), size - i);
      header_.append(data + i, take);
      i += take;
      // An incomplete header waits for the next Feed.
      if (header_.size() < need) break;
      if (kind == 'C') {
        const uint32_t row = GetU32(&header_[1]), col = GetU32(&header_[5]);
        bodySize_ = GetU32(&header_[9]);
        if (row >= kMaxRows || col >= kMaxCols) return Broken("the reader sent a cell outside the sheet");
        if (bodySize_ == 0 || bodySize_ > kMaxCellText) return Broken("the reader sent a cell of a wrong size");
        if (++cells_ > limits_.maxCells) return Broken("the reader sent too many cells");
        textBytes_ += bodySize_;
        if (textBytes_ > limits_.maxTextBytes) return Broken("the reader sent too much text");
      } else {
        const auto failure = static_cast<uint8_t>(header_[1]);
        // A 'D' frame must carry failure byte 0, and an 'F' frame one from 1 to 3.
        if (kind == 'D' ? failure != 0 : failure < 1 || failure > 3)
          return Broken("the reader sent a wrong end");
        endFailure_ = static_cast<Failure>(failure);
        bodySize_ = GetU32(&header_[2]);
        if (bodySize_ > kMaxMessage) return Broken("the reader sent a message of a wrong size");
      }
      inBody_ = true;
      body_.clear();
    }
    const size_t take = std::min<size_t>(bodySize_ - body_.size(), size - i);
    body_.append(data + i, take);
    i += take;
    // An end frame with an empty message completes right after its header, because take is 0 and
    // body_ already matches bodySize_.
    if (body_.size() == bodySize_) Complete(visit);
  }
  return !broken_;
}

void FrameDecoder::Complete(const CellVisitor& visit) {
  inBody_ = false;
  if (header_[0] == 'C') {
    visit(GetU32(&header_[1]), GetU32(&header_[5]), body_);
  } else {
    // After this, any further byte breaks the decoder.
    ended_ = true;
    message_ = body_;
  }
  header_.clear();
}

}  // namespace sheet
