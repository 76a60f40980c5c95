#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace safefile {
namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The process umask, read without changing it (other threads may be creating files).
mode_t CurrentUmask() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n > 0) {
      buf[n] = '\0';
      if (const char* u = std::strstr(buf, "Umask:")) return static_cast<mode_t>(std::strtoul(u + 6, nullptr, 8));
    }
  }
  return 022;
}

}  // namespace

bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// The file that a write to PATH changes: PATH itself or, when it is a symbolic link, the end
// of its chain of links (which need not exist yet). False (errno set) for a loop of links.
bool LinkTarget(const std::string& path, std::string* target) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      break;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops == 40) {
      errno = ELOOP;
      return false;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    p = link[0] == '/' ? link : DirOf(p) + "/" + link;
  }
  *target = p;
  return true;
}

// Writes data to a temporary file beside TARGET and renames it over TARGET. With
// checkTarget, an existing TARGET must be a regular file the user may write.
bool WriteBeside(const std::string& target, const std::string& data, bool checkTarget, std::string* error) {
  struct stat st;
  mode_t mode;
  if (!checkTarget && lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    mode = 0644 & ~CurrentUmask();  // a link or another entry in its place is replaced
  } else if (stat(target.c_str(), &st) == 0) {
    // Only a regular file is replaced: never a device, a FIFO or a folder a link points to.
    if (checkTarget && !S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return Fail(error, "not a regular file: " + target);
    }
    // A file made read-only stays as it is, also for a user whom the folder would let replace it.
    if (checkTarget && ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
      if ((st.st_mode & 0222) == 0) errno = EACCES;
      return Fail(error, "read-only file: " + target);
    }
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = 0644 & ~CurrentUmask();
  } else {
    return Fail(error, "cannot reach " + target);
  }
  std::string tmpl = target + ".tmpXXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + target);
  if (fchmod(fd, mode) != 0) {
    int e = errno;
    close(fd);
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot set the mode of " + target);
  }
  if (!WriteAll(fd, data)) {
    int e = errno;
    close(fd);
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot write " + target);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot flush " + target);
  }
  if (rename(tmpl.c_str(), target.c_str()) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot replace " + target);
  }
  int dfd = open(DirOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace

bool WriteFile(const std::string& path, const std::string& data, std::string* error) {
  // Through a link the linked file is rewritten, and the link stays.
  std::string target;
  if (!LinkTarget(path, &target)) return Fail(error, "cannot follow the link " + path);
  return WriteBeside(target, data, true, error);
}

bool ReplaceFile(const std::string& path, const std::string& data, std::string* error) {
  return WriteBeside(path, data, false, error);
}

int OpenRegular(const std::string& path, bool followLinks, struct stat* st) {
  // Non-blocking, so that a FIFO in place of the file does not hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  int e = 0;
  if (fstat(fd, st) != 0) {
    e = errno;
  } else if (!S_ISREG(st->st_mode)) {
    e = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
  } else {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
  }
  if (e != 0) {
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

namespace {

// Reads fd to its end into *out, which is sized for the expected bytes first, so that they
// land in one buffer allocated once; more than cap bytes is EFBIG.
bool ReadToEnd(int fd, int64_t expected, int64_t cap, std::string* out) {
  out->clear();
  // One byte beyond what is expected, so that a file that grew shows at once.
  size_t room = static_cast<size_t>(std::min(expected, cap)) + 1;
  out->resize(room);
  size_t got = 0;
  for (;;) {
    if (got == out->size()) {
      if (static_cast<int64_t>(got) > cap) {
        errno = EFBIG;
        return false;
      }
      const size_t grown = static_cast<size_t>(std::min<int64_t>(cap, static_cast<int64_t>(got) * 2)) + 1;
      out->resize(std::max(grown, got + 1));
    }
    ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  if (static_cast<int64_t>(got) > cap) {
    errno = EFBIG;
    return false;
  }
  out->resize(got);
  return true;
}

}  // namespace

bool ReadFile(const std::string& path, std::string* data, std::string* error) {
  struct stat st;
  int fd = OpenRegular(path, true, &st);
  if (fd < 0) return Fail(error, errno == EINVAL ? "not a regular file: " + path : "cannot open " + path);
  std::string result;
  bool ok = ReadToEnd(fd, st.st_size, INT64_MAX - 1, &result);
  int e = errno;
  close(fd);
  if (!ok) {
    errno = e;
    return Fail(error, "cannot read " + path);
  }
  *data = std::move(result);
  return true;
}

bool ReadRegularFile(const std::string& path, int64_t cap, bool followLinks, std::string* out) {
  out->clear();
  struct stat st;
  int fd = OpenRegular(path, followLinks, &st);
  if (fd < 0) return false;
  bool ok = true;
  if (st.st_size > cap) {
    errno = EFBIG;
    ok = false;
  } else {
    ok = ReadToEnd(fd, st.st_size, cap, out);
  }
  const int e = errno;
  ::close(fd);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
    errno = e;
  }
  return ok;
}

}  // namespace safefile
