// Command for timing picture fitting (scripts/bench-picture): the composer's fast JPEG path
// on one file, as adding a JPEG to a page runs it: the file read, the rows the rule samples
// decoded, the page JPEG encoded and written through a temporary file. It links no Qt, so a
// whole run costs little more than the fit.
//   picture_fit SOURCE FOLDER MAXWIDTH MAXHEIGHT QUALITY [REPEAT]
// writes the page file 00.jpg into FOLDER and prints its name; with REPEAT it fits the picture
// that many times in this one process and prints the microseconds each fit took instead.
// Exits 1 when the fast path does not apply to SOURCE (not a JPEG it samples, or no resample
// needed): the composer would take its general path there, which this command does not time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doc_files.h"
#include "formats.h"
#include "picture_fit.h"
#include "safe_file.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: %s SOURCE FOLDER MAXWIDTH MAXHEIGHT QUALITY [REPEAT]\n", argv[0]);
    return 2;
  }
  const std::string source = argv[1];
  const std::string target = std::string(argv[2]) + "/00.jpg";
  PictureRule rule;
  rule.maxWidth = std::atoi(argv[3]);
  rule.maxHeight = std::atoi(argv[4]);
  rule.jpegQuality = std::atoi(argv[5]);
  rule.keepSmallJpeg = 0;
  const int repeat = argc == 7 ? std::atoi(argv[6]) : 0;
  const int format = imaging::FormatFromExtension(docfiles::FileExt(source));
  for (int i = 0; i < (repeat > 0 ? repeat : 1); ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::string bytes, page;
    if (!imaging::ReadPictureFile(source, &bytes)) {
      std::fprintf(stderr, "%s: cannot be read\n", source.c_str());
      return 1;
    }
    if (!FitPageJpeg(bytes, format, rule, &page)) {
      std::fprintf(stderr, "%s: the fast JPEG path does not apply (not a JPEG it samples, or no resample needed)\n",
                   source.c_str());
      return 1;
    }
    std::string error;
    if (!safefile::WriteFile(target, page, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    if (repeat > 0) std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  }
  if (repeat == 0) std::printf("00.jpg\n");
  return 0;
}
