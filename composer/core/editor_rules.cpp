/*
 * Pure string and number rules for the editor; nothing here touches a file. Sizes round by adding
 * 1000 and dividing, and play times stay within 1..999, with 5 standing for an unset time.
 */
#include "editor_rules.h"

#include <climits>

#include "doc_files.h"
#include "mms_document.h"

int GetFileExtension(const std::string& path, std::string* buffer) {
  const std::string name = editor::FileNameOf(path);
  // Only the last component is searched: "a.b/c" gives 0 and leaves *buffer as it was.
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return 0;
  *buffer = name.substr(dot + 1);
  return 1;
}

std::string GetFileExtension(const std::string& path) {
  std::string ext;
  GetFileExtension(path, &ext);
  return ext;
}

int ImageTypeFromExt(const std::string& ext) { return CMmsDocument::GetImageType(docfiles::LowerAscii(ext)); }

namespace editor {

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool NameHolds(const std::string& path, const char* lowerDotExt) {
  const std::string name = docfiles::LowerAscii(FileNameOf(path));
  // The search starts at index 1, so a leading dot does not count: ".amr" gives false, "x.amr.txt"
  // gives true.
  const size_t at = name.find(lowerDotExt, 1);
  return at != std::string::npos;
}

// Always at least 1K: 0 and 999 bytes give 1, and 1000 bytes give 2.
int64_t ItemSizeK(int64_t bytes) { return (bytes + 1000) / 1000; }

int32_t TotalSizeK(int64_t bytes) {
  if (bytes <= 0) return 0;
  const int64_t k = (bytes + 1000) / 1000;
  // Clamped so that a huge total cannot overflow int32_t.
  return k > INT32_MAX ? INT32_MAX : static_cast<int32_t>(k);
}

int32_t TotalLabelK(int32_t totalK) { return totalK == 0 ? 1 : totalK; }

int64_t LengthLabelSeconds(int64_t ms) { return ms / 1000 + 1; }

int32_t PlayTimeUp(int32_t v) {
  // An unset time counts as 5, so Up from 0 gives 6; at 999 it stays.
  if (v <= 0) v = kDefaultPlayTime;
  if (v < kMaxPlayTime) ++v;
  return v;
}

int32_t PlayTimeDown(int32_t v) {
  if (v <= 0) v = kDefaultPlayTime;
  // A stored time above 999 is first clamped: 1500 gives 998. Down never goes below 1.
  if (v > kMaxPlayTime) v = kMaxPlayTime;
  if (v > kMinPlayTime) --v;
  return v;
}

int32_t PlayTimeTyped(int32_t v) { return v < kMinPlayTime ? kMinPlayTime : v > kMaxPlayTime ? kMaxPlayTime : v; }

int32_t PlayTimeShown(int32_t v) { return v <= 0 ? kDefaultPlayTime : v > kMaxPlayTime ? kMaxPlayTime : v; }

// The search starts at index 1, so a single leading "/" is not a folder: "/a.mms" gives false,
// "/d/a.mms" gives true.
bool OpenPathHasFolder(const std::string& path) { return path.find('/', 1) != std::string::npos; }

std::string MessageNameFromPath(const std::string& path) {
  const size_t k = path.find_last_of('/');
  // "/home/u/box/msg.mms" gives "box/msg". A name of four characters or fewer leaves "box/".
  if (k == std::string::npos || k < 1) return std::string();
  const std::string before = path.substr(0, k);
  const size_t prev = before.find_last_of('/');
  const std::string folder = prev == std::string::npos ? before : before.substr(prev + 1);
  std::string name = path.substr(k + 1);
  name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
  return folder + "/" + name;
}

std::string WithDefaultExtension(const std::string& path, const std::string& defExt) {
  if (path.empty() || defExt.empty()) return path;
  const std::string name = FileNameOf(path);
  // Any dot in the name counts as an extension, a leading one included.
  if (name.empty() || name.find('.') != std::string::npos) return path;
  // "photo" with "jpeg" gives "photo.jpe".
  return path + "." + defExt.substr(0, 3);
}

}  // namespace editor
