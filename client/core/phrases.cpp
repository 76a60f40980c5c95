/*
 * Lists, reads and edits the phrase type files of a folder. Reads go through ReadFile, which
 * checks the file with stat before safefile::ReadRegularFile reads it. Every change rewrites the
 * whole file through Save, which refuses a text over kMaxFileBytes. Pieces cuts lines only at CR
 * bytes and WithoutLf drops every LF, so a lone LF never ends a line. ReplaceInText walks the same
 * pieces so that bytes outside a matched line survive.
 */
#include "phrases.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gbk.h"
#include "safe_file.h"

namespace phrases {

namespace {

// A null error is left alone. err is the errno value the caller captured.
void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
}

// Byte ranges [begin, end) of the lines: the text between CRs (a CR ends a line).
struct Piece {
  size_t begin, end;
};
// An empty file gives no pieces; otherwise there is one more piece than CRs. Example: "a\r\nb\r\n"
// gives [0,1), [2,4) and [5,6), the last holding only the final LF.
std::vector<Piece> Pieces(const std::string& file) {
  std::vector<Piece> out;
  if (file.empty()) return out;
  size_t start = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r') {
      out.push_back({start, i});
      start = i + 1;
    }
  }
  out.push_back({start, file.size()});
  return out;
}

// Copies the piece and skips every LF wherever it stands, jumping from one memchr hit to the next.
// Example: the piece "\nab\nc" gives "abc".
std::string WithoutLf(const std::string& file, const Piece& p) {
  std::string t;
  size_t from = p.begin;
  while (from < p.end) {
    const void* lf = std::memchr(file.data() + from, '\n', p.end - from);
    const size_t to = lf ? static_cast<size_t>(static_cast<const char*>(lf) - file.data()) : p.end;
    t.append(file, from, to - from);
    from = to + 1;
  }
  return t;
}

// The sort key of a type name: its GBK bytes with ASCII letters in lower case, GBK
// characters whole (a trail byte is never folded). False when GBK cannot hold the name.
bool SortKey(const std::string& name, std::string* key) {
  if (!gbk::FromUtf8(name, key)) return false;
  for (size_t i = 0; i < key->size(); i += gbk::CharLen(*key, i)) {
    char& c = (*key)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

bool EndsWithTxt(const std::string& name) {
  // The name must be longer than the four extension bytes, so a file named just ".txt" is not
  // listed. ".TXT" matches too.
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".txt") == 0;
}

// The new text of a type file, unless it would pass the cap (and then no longer be listed).
Change Save(const std::string& path, const std::string& text, std::string* error) {
  // Only the new text is checked here; each caller has already had the existing file's size
  // checked by ReadFile.
  if (static_cast<std::int64_t>(text.size()) > kMaxFileBytes) {
    if (error) *error = "file would be too large: " + path;
    return Change::TooLarge;
  }
  return safefile::WriteFile(path, text, error) ? Change::Done : Change::Failed;
}

// A regular file of at most kMaxFileBytes, or a link that leads to one.
bool IsTypeFile(const std::string& path) {
  struct stat st;
  // stat follows links, so a link counts by its target. A dangling link or a directory fails.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
}

}  // namespace

// Entries that fail the name, type or size checks are skipped silently. A folder that cannot be
// opened gives an empty list, just as an empty folder does.
std::vector<TypeFile> ListTypes(const std::string& folder) {
  struct Listed {
    bool gbk;         // the name has a GBK form; names without one come last
    std::string key;  // then SortKey, or the name itself
    TypeFile type;
  };
  std::vector<Listed> listed;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !EndsWithTxt(name)) continue;
    if (!IsTypeFile(base + name)) continue;
    // The type is the name up to the first dot, so "a.b.txt" lists as type "a" from the file
    // "a.b.txt".
    std::string type = name.substr(0, name.find('.'));
    if (type.empty()) continue;  // ".x.txt" names no type
    Listed l{false, {}, {type, name}};
    l.gbk = SortKey(type, &l.key);
    if (!l.gbk) l.key = type;
    listed.push_back(std::move(l));
  }
  closedir(dir);
  // std::string compares its bytes as unsigned, as GBK order needs.
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    // Names with a GBK key come first. Equal keys fall back to the type name and then the file
    // name, so the result does not depend on readdir's order.
    if (a.gbk != b.gbk) return a.gbk;
    if (a.key != b.key) return a.key < b.key;
    return a.type.name != b.type.name ? a.type.name < b.type.name : a.type.file < b.type.file;
  });
  std::vector<TypeFile> types;
  types.reserve(listed.size());
  for (Listed& l : listed) types.push_back(std::move(l.type));
  return types;
}

// Always builds a lower-case ".txt" name; a listed file is reached with FilePath and
// TypeFile::file.
std::string TypePath(const std::string& folder, const std::string& type) { return FilePath(folder, type + ".txt"); }

std::string FilePath(const std::string& folder, const std::string& file) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return base + file;
}

std::vector<std::string> LineTexts(const std::string& file) {
  std::vector<std::string> out;
  for (const Piece& p : Pieces(file)) out.push_back(WithoutLf(file, p));
  return out;
}

bool IsPhrase(const std::string& lineText) {
  // Any byte above 0x20 makes a phrase, so a GBK lead byte (0x81 or above) counts, while a line of
  // spaces, tabs or control bytes does not.
  return std::any_of(lineText.begin(), lineText.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

std::vector<std::string> PhrasesOf(const std::string& file) {
  std::vector<std::string> out;
  const std::vector<Piece> pieces = Pieces(file);
  out.reserve(pieces.size());
  for (const Piece& p : pieces) {
    std::string t = WithoutLf(file, p);
    if (IsPhrase(t)) out.push_back(std::move(t));
  }
  return out;
}

// out is cleared first, so every failure leaves it empty. Only ENOENT from stat gives Missing;
// every other stat error gives Failed.
Read ReadFile(const std::string& path, std::string* out, std::string* error) {
  out->clear();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    SetError(error, "cannot open", path, err);
    return err == ENOENT ? Read::Missing : Read::Failed;
  }
  // Checked before opening: a FIFO is never opened.
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = "not a regular file: " + path;
    return Read::Failed;
  }
  // The size reported by stat is checked before reading, and the reader is given the same cap.
  if (st.st_size > kMaxFileBytes) {
    if (error) *error = "file too large: " + path;
    return Read::TooLarge;
  }
  if (!safefile::ReadRegularFile(path, kMaxFileBytes, true, out)) {
    // errno is read right after the failed call, and out is cleared again so that a partial read
    // is never returned.
    SetError(error, "cannot read", path, errno);
    out->clear();
    return Read::Failed;
  }
  return Read::Ok;
}

Change AddPhrase(const std::string& path, const std::string& text, std::string* error) {
  std::string file;
  // A missing file reads as empty, so the first phrase creates it. Example: "a\r\n" plus "b" is
  // saved as "a\r\nb\r\n".
  const Read read = ReadFile(path, &file, error);
  if (read == Read::TooLarge) return Change::TooLarge;
  if (read == Read::Failed) return Change::Failed;
  return Save(path, file + text + "\r\n", error);
}

std::string ReplaceInText(const std::string& file, const std::string& phrase, const std::string& replacement,
                          size_t* lines) {
  // The output is rebuilt piece by piece with a CR between pieces, so every CR stays in place.
  // Example: in "x\r\ny\r\n" with phrase "y" and replacement "z", the piece "\ny" keeps its LF and
  // becomes "\nz", giving "x\r\nz\r\n".
  if (lines) *lines = 0;
  // An empty phrase returns the file unchanged with zero lines, so ReplacePhrase reports NotFound.
  if (phrase.empty()) return file;
  std::string out;
  out.reserve(file.size());
  const std::vector<Piece> pieces = Pieces(file);
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (k > 0) out += '\r';
    if (WithoutLf(file, p) != phrase) {
      out.append(file, p.begin, p.end - p.begin);
      continue;
    }
    if (lines) ++*lines;
    // The LFs around the text belong to the line breaks and stay.
    size_t b = p.begin, e = p.end;
    while (b < e && file[b] == '\n') ++b;
    while (e > b && file[e - 1] == '\n') --e;
    out.append(file, p.begin, b - p.begin);
    out += replacement;
    out.append(file, e, p.end - e);
  }
  return out;
}

Change ReplacePhrase(const std::string& path, const std::string& phrase, const std::string& replacement,
                     std::string* error) {
  std::string file;
  const Read read = ReadFile(path, &file, error);
  if (read == Read::TooLarge) return Change::TooLarge;
  if (read != Read::Ok) return Change::Failed;
  size_t lines = 0;
  const std::string changed = ReplaceInText(file, phrase, replacement, &lines);
  if (lines == 0) {
    if (error) *error = "no line holds the phrase any more: " + path;
    return Change::NotFound;
  }
  // A replacement equal to the phrase leaves the bytes the same, and then the write is skipped.
  if (changed == file) return Change::Done;
  return Save(path, changed, error);
}

Change DeletePhrase(const std::string& path, const std::string& phrase, std::string* error) {
  // An empty replacement keeps the line's CR and LFs, so the line becomes a blank that IsPhrase
  // skips.
  return ReplacePhrase(path, phrase, std::string(), error);
}

NameCheck CheckTypeName(const std::string& name) {
  // Bytes are tested as unsigned, so GBK and UTF-8 bytes above 0x7F pass. Banning "." also rules
  // out ".." and any second extension.
  if (name.empty()) return NameCheck::Empty;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == '.' || c < 0x20 || c == 0x7F) return NameCheck::Unsafe;
  return NameCheck::Ok;
}

Create CreateType(const std::string& folder, const std::string& name, std::string* error) {
  if (CheckTypeName(name) != NameCheck::Ok) {
    if (error) *error = "bad phrase type name";
    return Create::Failed;
  }
  const std::string path = TypePath(folder, name);
  // O_EXCL: an existing file (or a link of that name) is left as it is.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int err = errno;
    if (err != EEXIST) {
      SetError(error, "cannot create", path, err);
      return Create::Failed;
    }
    // An existing name counts as Done only when it passes the same test ListTypes uses.
    if (IsTypeFile(path)) return Create::Done;
    if (error) *error = "not a usable phrase file: " + path;
    return Create::Unusable;
  }
  // A failing close gives Failed; the empty file made by open is not removed.
  if (::close(fd) != 0) {
    SetError(error, "cannot create", path, errno);
    return Create::Failed;
  }
  return Create::Done;
}

bool DeleteTypeFile(const std::string& folder, const std::string& file, std::string* error) {
  const std::string path = FilePath(folder, file);
  // FILE must be a single name inside the folder, so an empty name, a slash, "." or ".." gives
  // EINVAL before unlink is tried. unlink removes a link itself, not its target.
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") {
    SetError(error, "cannot delete", path, EINVAL);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    SetError(error, "cannot delete", path, errno);
    return false;
  }
  return true;
}

}  // namespace phrases
