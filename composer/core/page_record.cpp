/*
 * Stores a page's file names in fixed 40-byte fields and builds the two-digit page file names.
 */
#include "page_record.h"

#include <cstdio>
#include <cstring>

char* PageRecord::Field(Slot slot) {
  // The writable overload casts const away from the const one, so a single switch maps slots to
  // fields.
  return const_cast<char*>(static_cast<const PageRecord*>(this)->Field(slot));
}

const char* PageRecord::Field(Slot slot) const {
  switch (slot) {
    case kPicture: return picture;
    case kSound: return sound;
    case kText: return text;
    case kFourth: return fourth;
    // kFifth and any value outside the enum map to fifth.
    default: return fifth;
  }
}

std::string PageRecord::Name(Slot slot) const {
  const char* f = Field(slot);
  // strnlen caps the length at 39, so a field without a terminating zero still yields a bounded
  // name.
  return std::string(f, strnlen(f, kNameSize - 1));
}

bool PageRecord::SetName(Slot slot, const std::string& name) {
  if (name.size() >= kNameSize) return false;
  char* f = Field(slot);
  // The whole field is zeroed first, so no bytes of a longer old name remain after the new one.
  std::memset(f, 0, kNameSize);
  std::memcpy(f, name.data(), name.size());
  return true;
}

bool PageRecord::HasAnyName() const {
  for (int s = 0; s < kSlotCount; ++s)
    if (Field(static_cast<Slot>(s))[0] != '\0') return true;
  return false;
}

void PageRecord::Empty() {
  for (int s = 0; s < kSlotCount; ++s) std::memset(Field(static_cast<Slot>(s)), 0, kNameSize);
  playTime = 5;
}

std::string PageFileName(int page, const std::string& dotExtension) {
  char buf[16];
  // Pages under 10 get a leading zero; larger numbers print in full, e.g. 12 gives "12".
  std::snprintf(buf, sizeof buf, "%02d", page);
  return buf + dotExtension;
}
