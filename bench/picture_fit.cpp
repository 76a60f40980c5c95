// Command for timing picture fitting (scripts/bench-picture): the composer's picture rule
// on one file, as adding a picture to a page runs it.
//   picture_fit SOURCE FOLDER MAXWIDTH MAXHEIGHT QUALITY [REPEAT]
// writes the page file (00.jpg, or 00.gif when JPEG fails) into FOLDER and prints its name;
// with REPEAT it fits the picture that many times in this one process and prints the
// microseconds each fit took instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mms_document.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: %s SOURCE FOLDER MAXWIDTH MAXHEIGHT QUALITY [REPEAT]\n", argv[0]);
    return 2;
  }
  PictureRule rule;
  rule.maxWidth = std::atoi(argv[3]);
  rule.maxHeight = std::atoi(argv[4]);
  rule.jpegQuality = std::atoi(argv[5]);
  rule.keepSmallJpeg = 0;
  const int repeat = argc == 7 ? std::atoi(argv[6]) : 0;
  CMmsDocument doc;
  doc.m_strWorkFolder = argv[2];
  doc.m_pictureRule = [rule] { return rule; };
  for (int i = 0; i < (repeat > 0 ? repeat : 1); ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (doc.SetPicture(0, argv[1], 0) != 1) {
      std::fprintf(stderr, "%s: not fitted\n", argv[1]);
      return 1;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    if (repeat > 0) std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  }
  if (repeat == 0) std::printf("%s\n", doc.Page(0).Name(PageRecord::kPicture).c_str());
  return 0;
}
