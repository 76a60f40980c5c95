#pragma once
// One page of an MMS message: five bare file names in the working folder and a play time.
#include <cstdint>
#include <string>

constexpr int kMaxPages = 40;
constexpr int kNameSize = 40;  // 39 bytes and a terminating zero

struct PageRecord {
  // Names in the order a page's files are walked (saved, counted, listed).
  enum Slot { kPicture = 0, kSound = 1, kText = 2, kFourth = 3, kFifth = 4, kSlotCount = 5 };

  char text[kNameSize] = {};
  char picture[kNameSize] = {};
  char sound[kNameSize] = {};
  char fourth[kNameSize] = {};  // reserved, never filled by the composer
  char fifth[kNameSize] = {};   // reserved, likewise
  int32_t playTime = 5;

  std::string Name(Slot slot) const;
  // Stores at most 39 bytes; false (and nothing stored) for a longer name.
  bool SetName(Slot slot, const std::string& name);
  bool HasAnyName() const;
  // All five names empty, play time 5.
  void Empty();

 private:
  char* Field(Slot slot);
  const char* Field(Slot slot) const;
};

// "%02d" of the page index followed by the extension, e.g. PageFileName(3, ".jpg") = "03.jpg".
std::string PageFileName(int page, const std::string& dotExtension);
