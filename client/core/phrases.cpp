#include "phrases.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "safe_file.h"

namespace phrases {

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
}

bool EndsWithTxt(const std::string& name) {
  static const char kExt[] = ".txt";
  return name.size() > 4 && name.compare(name.size() - 4, 4, kExt) == 0;
}

// Byte ranges [begin, end) of the lines: the text between CRs (a CR ends a line).
struct Piece {
  size_t begin, end;
};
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

}  // namespace

std::vector<std::string> ListTypes(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !EndsWithTxt(name)) continue;
    struct stat st;
    if (lstat((base + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string type = name.substr(0, name.find('.'));
    if (!type.empty()) names.push_back(type);  // ".x.txt" names no type
  }
  closedir(dir);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

std::string TypePath(const std::string& folder, const std::string& type) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return base + type + ".txt";
}

std::vector<std::string> LineTexts(const std::string& file) {
  std::vector<std::string> out;
  for (const Piece& p : Pieces(file)) out.push_back(WithoutLf(file, p));
  return out;
}

bool IsPhrase(const std::string& lineText) {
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

Read ReadFile(const std::string& path, std::string* out, std::string* error) {
  out->clear();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    const int err = errno;
    SetError(error, "cannot open", path, err);
    return err == ENOENT ? Read::Missing : Read::Failed;
  }
  // Checked before opening: a FIFO is never opened.
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = "not a regular file: " + path;
    return Read::Failed;
  }
  if (st.st_size > kMaxFileBytes) {
    if (error) *error = "file too large: " + path;
    return Read::Failed;
  }
  if (!safefile::ReadRegularFile(path, kMaxFileBytes, false, out)) {
    SetError(error, "cannot read", path, errno);
    out->clear();
    return Read::Failed;
  }
  return Read::Ok;
}

bool AddPhrase(const std::string& path, const std::string& text, std::string* error) {
  std::string file;
  if (ReadFile(path, &file, error) == Read::Failed) return false;
  return safefile::WriteFile(path, file + text + "\r\n", error);
}

std::string ReplaceInText(const std::string& file, const std::string& phrase, const std::string& replacement) {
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

bool ReplacePhrase(const std::string& path, const std::string& phrase, const std::string& replacement,
                   std::string* error) {
  std::string file;
  if (ReadFile(path, &file, error) != Read::Ok) return false;
  const std::string changed = ReplaceInText(file, phrase, replacement);
  if (changed == file) return true;
  return safefile::WriteFile(path, changed, error);
}

bool DeletePhrase(const std::string& path, const std::string& phrase, std::string* error) {
  return ReplacePhrase(path, phrase, std::string(), error);
}

NameCheck CheckTypeName(const std::string& name) {
  if (name.empty()) return NameCheck::Empty;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == '.' || c < 0x20 || c == 0x7F) return NameCheck::Unsafe;
  return NameCheck::Ok;
}

bool CreateType(const std::string& folder, const std::string& name, std::string* error) {
  if (CheckTypeName(name) != NameCheck::Ok) {
    if (error) *error = "bad phrase type name";
    return false;
  }
  const std::string path = TypePath(folder, name);
  // O_EXCL: an existing file (or a link of that name) is left as it is.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int err = errno;
    if (err == EEXIST) return true;
    SetError(error, "cannot create", path, err);
    return false;
  }
  if (::close(fd) != 0) {
    SetError(error, "cannot create", path, errno);
    return false;
  }
  return true;
}

bool DeleteType(const std::string& folder, const std::string& name, std::string* error) {
  const std::string path = TypePath(folder, name);
  if (name.empty() || name.find('/') != std::string::npos) {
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
