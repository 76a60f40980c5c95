#pragma once
// The QXM resource file (entries of u32 name length, u32 data length, name, data, back to
// back) and its page list "QXM.ini" (GBK text, CR LF lines, one block per page).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "page_record.h"

namespace qxm {

constexpr const char* kPageListName = "QXM.ini";
// The one cap: what a QXM file may hold, and so what any one page file may hold. Checked
// when a file is set on a page, again when a message is saved (going over fails the save)
// and when one is read (larger files are refused unread). A message the editor saves
// stays far below it.
constexpr int64_t kMaxFileBytes = 4 * 1024 * 1024;
// "[播放时间]" in GBK.
extern const char kPlayTimeTag[];

struct Entry {
  std::string name;  // bare file name, GBK
  std::string data;
};

// False when a name or a length does not fit its field.
bool EncodeEntries(const std::vector<Entry>& entries, std::string* out);
// Checks every entry before taking any; false refuses the whole file.
bool DecodeEntries(const std::string& file, std::vector<Entry>* out);
// Not empty, shorter than 40 bytes, no "/", "\", NUL, not "." or "..".
bool IsSafeEntryName(const std::string& name);

// Lower-cases ASCII letters, stepping over GBK characters whole.
std::string LowerGbk(const std::string& text);

std::string BuildPageList(const std::array<PageRecord, kMaxPages>& pages, bool autoTurn);

// One page as the page list names it (lower-cased names; empty when not named).
struct ListedPage {
  std::string text, picture, sound;
  int32_t playTime = 8;
};
// False refuses the list (41 blocks, a name of 40 bytes or more, a name holding "\" or "/").
bool ParsePageList(const std::string& list, std::vector<ListedPage>* pages, int32_t* autoTurn);

// Extension (with the dot) under which a listed name is kept on its page: the name's own
// extension when it is one of the kind's, otherwise the first of the kind's in the name.
std::string KeptExtension(const std::string& lowerName, PageRecord::Slot slot);

}  // namespace qxm
