#include "doc_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "safe_file.h"

namespace docfiles {

bool ReadCapped(const std::string& path, bool followLinks, int64_t cap, std::string* out) {
  return safefile::ReadRegularFile(path, cap, followLinks, out);
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace docfiles
