#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool WriteFile(const std::string& path, const std::string& data, std::string* error) {
  std::string tmpl = path + ".tmpXXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path);
  struct stat st;
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode = 0644 & ~CurrentUmask();
  }
  if (fchmod(fd, mode) != 0) {
    int e = errno;
    close(fd);
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot set the mode of " + path);
  }
  if (!WriteAll(fd, data)) {
    int e = errno;
    close(fd);
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot write " + path);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot flush " + path);
  }
  if (rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return Fail(error, "cannot replace " + path);
  }
  int dfd = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* data, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot open " + path);
  struct stat st;
  int statRc = fstat(fd, &st);
  if (statRc != 0 || S_ISDIR(st.st_mode)) {
    int e = statRc != 0 ? errno : EISDIR;
    close(fd);
    errno = e;
    return Fail(error, "cannot read " + path);
  }
  std::string result;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      errno = e;
      return Fail(error, "cannot read " + path);
    }
    result.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  *data = std::move(result);
  return true;
}

bool ReadRegularFile(const std::string& path, int64_t cap, bool followLinks, std::string* out) {
  out->clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
    ::close(fd);
    return false;
  }
  out->assign(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  bool ok = true;
  while (got < out->size()) {
    ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out->resize(got);
  return ok;
}

}  // namespace safefile
