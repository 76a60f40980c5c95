#pragma once
// The phrase library without windows: one GBK text file per phrase type in the phrase
// folder ("<type>.txt"), one phrase per line. Type names and paths are the system's
// (UTF-8); phrases are GBK bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace phrases {

// Larger type files are refused (never listed, never read, never grown past it).
constexpr std::int64_t kMaxFileBytes = 1024 * 1024;
constexpr char kDefaultType[] = "经典谚语";

// A listed type: its name and the name of the file it was listed from.
struct TypeFile {
  std::string name;  // the file name up to its first "."
  std::string file;  // e.g. "a.b.TXT"
};

// The types of the folder: the regular files of at most kMaxFileBytes named "*.txt" (the
// extension in any letter case; a symbolic link counts as the file it leads to, which
// every read and write then uses, the link kept), in the order of their names' GBK bytes with ASCII letters
// taken without case (so Chinese names in pinyin order); names GBK cannot hold come last.
// Names that sort the same keep the order of their file names. A missing folder gives none.
std::vector<TypeFile> ListTypes(const std::string& folder);

// folder + "/" + type + ".txt".
std::string TypePath(const std::string& folder, const std::string& type);
// folder + "/" + file.
std::string FilePath(const std::string& folder, const std::string& file);

// The text of every line: the file cut at every CR, each piece without its LF bytes.
std::vector<std::string> LineTexts(const std::string& file);
// A line text that, trimmed, is not empty.
bool IsPhrase(const std::string& lineText);
// The phrases of a file in file order (line texts, untrimmed).
std::vector<std::string> PhrasesOf(const std::string& file);

enum class Read { Ok, Missing, TooLarge, Failed };
// Reads a type file whole: a regular file of at most kMaxFileBytes (or a link to one);
// never blocks on a FIFO.
Read ReadFile(const std::string& path, std::string* out, std::string* error = nullptr);

// The outcome of a change to a type file. TooLarge: the file is over kMaxFileBytes, or
// would be with the change (it is then left as it is). NotFound: no line holds the phrase
// any more (the file changed since it was listed); the file is left as it is.
enum class Change { Done, TooLarge, NotFound, Failed };
// Appends text and CR LF to the file (created when missing). The file is rewritten
// whole through the safe write; a file that exists but cannot be read is left alone.
Change AddPhrase(const std::string& path, const std::string& text, std::string* error = nullptr);
// In every line whose text equals phrase, the text becomes replacement; line breaks and
// every other line stay as they are. Both are taken literally. The file must exist, and a
// line must hold the phrase (else NotFound).
Change ReplacePhrase(const std::string& path, const std::string& phrase, const std::string& replacement,
                     std::string* error = nullptr);
// ReplacePhrase on the text alone (the file's bytes in and out); *lines, when given, is
// the number of lines that held the phrase. An empty phrase matches none.
std::string ReplaceInText(const std::string& file, const std::string& phrase, const std::string& replacement,
                          size_t* lines = nullptr);
// Empties every line whose text equals phrase (the line and its break stay); as
// ReplacePhrase, NotFound when no line holds it.
Change DeletePhrase(const std::string& path, const std::string& phrase, std::string* error = nullptr);

// A typed type name, already trimmed.
enum class NameCheck { Ok, Empty, Unsafe };
// Unsafe: "/", "\", ".", NUL or another control character (the name chooses a file).
NameCheck CheckTypeName(const std::string& name);

// Creates the type's empty file unless it exists (an existing file is left as it is).
// Unusable: what exists of that name is no type file (not a regular file nor a link to one,
// or over kMaxFileBytes); it is left as it is. A new file is never made through a link.
enum class Create { Done, Unusable, Failed };
Create CreateType(const std::string& folder, const std::string& name, std::string* error = nullptr);
// Deletes the file a type was listed from (FILE, a name in the folder).
bool DeleteTypeFile(const std::string& folder, const std::string& file, std::string* error = nullptr);

}  // namespace phrases
