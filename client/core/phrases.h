#pragma once
// The phrase library without windows: one GBK text file per phrase type in the phrase
// folder ("<type>.txt"), one phrase per line. Type names and paths are the system's
// (UTF-8); phrases are GBK bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace phrases {

// Larger type files are refused (never listed, never rewritten).
constexpr std::int64_t kMaxFileBytes = 1024 * 1024;
constexpr char kDefaultType[] = "经典谚语";

// The type names of the folder: the regular files named "*.txt", each name up to its
// first ".", sorted without regard to ASCII case. A missing folder gives none.
std::vector<std::string> ListTypes(const std::string& folder);

// folder + "/" + type + ".txt".
std::string TypePath(const std::string& folder, const std::string& type);

// The text of every line: the file cut at every CR, each piece without its LF bytes.
std::vector<std::string> LineTexts(const std::string& file);
// A line text that, trimmed, is not empty.
bool IsPhrase(const std::string& lineText);
// The phrases of a file in file order (line texts, untrimmed).
std::vector<std::string> PhrasesOf(const std::string& file);

enum class Read { Ok, Missing, Failed };
// Reads a type file whole: a regular file of at most kMaxFileBytes; never blocks on a FIFO.
Read ReadFile(const std::string& path, std::string* out, std::string* error = nullptr);

// Appends text and CR LF to the file (created when missing). The file is rewritten
// whole through the safe write; a file that exists but cannot be read is left alone.
bool AddPhrase(const std::string& path, const std::string& text, std::string* error = nullptr);
// In every line whose text equals phrase, the text becomes replacement; line breaks and
// every other line stay as they are. Both are taken literally. The file must exist.
bool ReplacePhrase(const std::string& path, const std::string& phrase, const std::string& replacement,
                   std::string* error = nullptr);
// ReplacePhrase on the text alone (the file's bytes in and out).
std::string ReplaceInText(const std::string& file, const std::string& phrase, const std::string& replacement);
// Empties every line whose text equals phrase (the line and its break stay).
bool DeletePhrase(const std::string& path, const std::string& phrase, std::string* error = nullptr);

// A typed type name, already trimmed.
enum class NameCheck { Ok, Empty, Unsafe };
// Unsafe: "/", "\", ".", NUL or another control character (the name chooses a file).
NameCheck CheckTypeName(const std::string& name);

// Creates the type's empty file unless it exists (an existing file is left as it is).
bool CreateType(const std::string& folder, const std::string& name, std::string* error = nullptr);
// Deletes the type's file.
bool DeleteType(const std::string& folder, const std::string& name, std::string* error = nullptr);

}  // namespace phrases
