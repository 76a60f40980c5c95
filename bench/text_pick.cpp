// Command for whole-process timing of the text imports (scripts/bench-text): the file goes
// through the reader and the candidates of the import window ("从文本文件提取", "从文本文件导入").
//   text_pick numbers FILE     ReadTextCandidates of the extraction, one number a line
//   text_pick lines FILE       ReadTextCandidates of the line import, one entry a line (the
//                              line as the list takes it: its line breaks removed)
//   text_pick own LINES        writes LINES lines: numbers, short codes and a name
//   text_pick mixed LINES POOL SEED [utf8]
//                              writes LINES lines of GBK (or UTF-8) text, every other one
//                              holding a mobile number drawn from POOL distinct ones
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fun_common.h"
#include "text_import.h"
#include "text_inputs.h"

namespace {

// Buffered writer to standard output.
class Out {
 public:
  ~Out() { Flush(); }
  void Put(const char* p, size_t n) {
    if (used_ + n > sizeof buf_) Flush();
    if (n > sizeof buf_) {
      Write(p, n);
      return;
    }
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
  }
  void Line(std::string_view s) {
    Put(s.data(), s.size());
    Put("\n", 1);
  }
  void Flush() {
    Write(buf_, used_);
    used_ = 0;
  }

 private:
  static void Write(const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = write(1, p, n);
      if (w <= 0) std::exit(1);
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  char buf_[1 << 16];
  size_t used_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "own") == 0) {
    Out out;
    benchtext::Own(std::atol(argv[2]), [&](const char* p, size_t n) { out.Put(p, n); });
    return 0;
  }
  if ((argc == 5 || (argc == 6 && std::strcmp(argv[5], "utf8") == 0)) && std::strcmp(argv[1], "mixed") == 0) {
    Out out;
    benchtext::Mixed(std::atol(argv[2]), std::atol(argv[3]), static_cast<unsigned>(std::atol(argv[4])), argc == 6,
                     [&](const char* p, size_t n) { out.Put(p, n); });
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "numbers") != 0 && std::strcmp(argv[1], "lines") != 0)) {
    std::fprintf(stderr, "usage: %s numbers|lines FILE | own LINES | mixed LINES POOL SEED [utf8]\n", argv[0]);
    return 2;
  }
  TextCandidates candidates;
  const ImportSource source = argv[1][0] == 'n' ? ImportSource::TextNumbers : ImportSource::TextLines;
  const TextRead read = ReadTextCandidates(argv[2], source, &candidates);
  if (read.status != TextStatus::Ok) {
    std::fprintf(stderr, "%s: not read (%d)\n", argv[2], static_cast<int>(read.status));
    return 1;
  }
  Out out;
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::string_view c = candidates[i];
    if (source == ImportSource::TextNumbers) {
      out.Line(c);
      continue;
    }
    // Entries have their line breaks removed, as StripLineBreaks does for the import (not
    // called here: its unit would load Qt into this process, which the client has loaded
    // already). A piece has them only at its start, after the CR of the line before, unless a
    // line holds a lone CR inside (not in these inputs); the output is checked against awk's.
    while (!c.empty() && (c.front() == '\r' || c.front() == '\n')) c.remove_prefix(1);
    if (c.find_first_of("\r\n") != std::string_view::npos) {
      std::string entry;
      for (char ch : c)
        if (ch != '\r' && ch != '\n') entry += ch;
      out.Line(entry);
      continue;
    }
    out.Line(c);
  }
  return 0;
}
