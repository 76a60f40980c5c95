#pragma once
// What the editor shows of a page beside the phone screen (picture and sound sizes, sound
// length and type) and the message's total size, from the directory entries of the page
// files in the working folder.
#include <cstdint>

class CMmsDocument;

namespace editor {

struct PageDetails {
  bool picturePresent = false;
  int64_t pictureK = 0;
  bool soundPresent = false;
  int64_t soundK = 0;
  bool soundIsAmr = false;  // speech icon; other sounds show the music icon
  int64_t soundMs = 0;
  int64_t totalBytes = 0;   // S: text, picture and sound files of all forty pages
  int32_t totalK = 0;       // 0 when S is 0
};

// Whether a file's directory entry can be read, and the size it gives.
bool EntryPresent(const char* path, int64_t* size);

// Sum of the sizes of every page's named and present text, picture and sound files.
int64_t MessageBytes(const CMmsDocument& doc);

PageDetails ComputePageDetails(const CMmsDocument& doc, int page);

// Pages among the first twenty that name a text, picture or sound; the first of them
// through *first (-1 when none).
int CountContentPages(const CMmsDocument& doc, int* first);

}  // namespace editor
