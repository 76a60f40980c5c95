#pragma once
// The editor's rules on file names, page sizes, the 90K limit, play times and the message
// name shown above the page details. Paths are file-system paths (UTF-8, "/").
#include <cstdint>
#include <string>

// Text after the last "." of the file name (the part after the last "/"). 1 when the name
// holds a ".", the text copied into *buffer; 0 otherwise, *buffer untouched.
int GetFileExtension(const std::string& path, std::string* buffer);
// The same text, or empty.
std::string GetFileExtension(const std::string& path);
// Picture format of an extension in any letter case; 0 for an unknown one.
int ImageTypeFromExt(const std::string& ext);

namespace editor {

// Last component of a path.
std::string FileNameOf(const std::string& path);
// Whether the file name (not the folders) holds lowerDotExt (".amr") after its first character,
// in any letter case.
bool NameHolds(const std::string& path, const char* lowerDotExt);

// A page file of size bytes, in K as the details show it: (size + 1000) / 1000.
int64_t ItemSizeK(int64_t bytes);
// The total size in K of page files summing to bytes: 0 for none, else (bytes + 1000) / 1000.
int32_t TotalSizeK(int64_t bytes);
// What the total label shows for a total size (an empty message shows 1).
int32_t TotalLabelK(int32_t totalK);
// The size rule: a save is refused above 90K.
constexpr int32_t kMaxTotalK = 90;
inline bool SizeRuleRefuses(int32_t totalK) { return totalK > kMaxTotalK; }
// Seconds the length label shows for a measured sound.
int64_t LengthLabelSeconds(int64_t ms);

// Play time rules. The buttons count from the page's stored time.
constexpr int32_t kMinPlayTime = 1, kMaxPlayTime = 999, kDefaultPlayTime = 5;
int32_t PlayTimeUp(int32_t stored);
int32_t PlayTimeDown(int32_t stored);
int32_t PlayTimeTyped(int32_t typed);
// What the field shows for a stored time (the page keeps its value).
int32_t PlayTimeShown(int32_t stored);

// Open takes only a path with a folder: a "/" after its first character.
bool OpenPathHasFolder(const std::string& path);
// "folder/name" for the message-name label: the folder holding the file and the file name
// without its last four characters; empty when the label keeps the new-message text.
std::string MessageNameFromPath(const std::string& path);

// Adds "." and the first three characters of defExt to a file name that has no extension,
// as the system's save dialog does.
std::string WithDefaultExtension(const std::string& path, const std::string& defExt);

}  // namespace editor
