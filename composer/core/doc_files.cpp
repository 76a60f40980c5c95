/*
 * Reads files of the document and its resource file and splits names. ReadCapped hands the work to
 * safefile. ReadHead opens the path itself without blocking, checks the opened descriptor is a
 * regular file, and reads at most cap bytes.
 */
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

bool ReadHead(const std::string& path, size_t cap, bool followLinks, std::string* out, int64_t* size) {
  // O_NONBLOCK makes opening a FIFO return at once, and fstat then refuses it. O_NOFOLLOW refuses
  // a link in the last component.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The cap is clipped to the file size, and out is resized to what was read in case the file
  // shrank meanwhile.
  if (static_cast<int64_t>(cap) > st.st_size) cap = static_cast<size_t>(st.st_size);
  out->assign(cap, '\0');
  size_t got = 0;
  while (got < cap) {
    const ssize_t n = ::read(fd, &(*out)[got], cap - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out->resize(got);
  if (size) *size = static_cast<int64_t>(st.st_size);
  return true;
}

std::string FileExt(const std::string& path) {
  // The last dot of the whole path is taken, folders included: "a.b/c" gives "b/c".
  const size_t dot = path.find_last_of('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace docfiles
