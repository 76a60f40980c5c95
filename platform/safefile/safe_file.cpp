#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace safefile {
namespace {

constexpr char kTempPrefix[] = ".tmp";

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

// A new file for a write to target: in its folder, under a short hidden name of its own
// (".tmp" and six characters), so that target's name may be as long as names go; created
// exclusively, mode set. -1 (errno set, nothing left) when none can be made.
int CreateTemp(const std::string& target, mode_t mode, std::string* temp) {
  const std::string dir = DirOf(target);
  *temp = (dir == "/" ? dir : dir + "/") + kTempPrefix + "XXXXXX";
  const int fd = mkostemp(temp->data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (fchmod(fd, mode) != 0) {
    const int e = errno;
    close(fd);
    unlink(temp->c_str());
    errno = e;
    return -1;
  }
  return fd;
}

// The mode a write gives target: its own, or for a new file 0644 less the umask.
mode_t ModeFor(const std::string& target) {
  struct stat st;
  return stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : 0644 & ~CurrentUmask();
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
  std::string tmpl;
  const int fd = CreateTemp(target, mode, &tmpl);
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + target);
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

int OpenTempBeside(const std::string& target, std::string* temp) { return CreateTemp(target, ModeFor(target), temp); }

bool IsTempName(const std::string& name) {
  const size_t n = sizeof kTempPrefix - 1;
  if (name.size() != n + 6 || name.compare(0, n, kTempPrefix) != 0) return false;
  for (size_t i = n; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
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

// Bytes asked of read() at a time, so that a piece is still in the cache when it is seen.
constexpr size_t kChunk = size_t{1} << 20;
// The buffer of a read piece by piece.
constexpr size_t kPieceBytes = size_t{64} << 10;

// Where the next bytes go and how many fit there; null when memory is short.
struct Room {
  char* at;
  size_t n;
};

// Reads fd to its end: next(got) gives the room for the bytes after the first got, seen
// sees each piece as it lands. More than cap bytes in all is EFBIG.
bool ReadToEnd(int fd, int64_t cap, const std::function<Room(size_t got)>& next, const ChunkSeen& seen) {
  size_t got = 0;
  for (;;) {
    const Room room = next(got);
    if (!room.at) {
      errno = ENOMEM;
      return false;
    }
    const ssize_t n = ::read(fd, room.at, std::min(room.n, kChunk));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
    if (static_cast<uint64_t>(got) > static_cast<uint64_t>(cap)) {
      errno = EFBIG;
      return false;
    }
    if (seen) seen(room.at, static_cast<size_t>(n));
  }
}

// Room for n bytes in a buffer, its first got bytes kept; Cut leaves it n bytes long.
char* Grow(std::string* s, size_t, size_t n, size_t* room) {
  s->resize(n);
  *room = n;
  return s->data();
}
char* Grow(FileBytes* b, size_t got, size_t n, size_t* room) {
  b->SetSize(got);
  if (!b->Reserve(n)) return nullptr;
  *room = b->capacity();
  return b->data();
}
void Cut(std::string* s, size_t n) { s->resize(n); }
void Cut(FileBytes* b, size_t n) { b->SetSize(n); }
void Drop(std::string* s) { std::string().swap(*s); }
void Drop(FileBytes* b) { b->Clear(); }

// Reads the regular file open at fd whole into *out, which is sized for the bytes found
// first, so that they land in one buffer allocated once. On failure *out is empty.
template <typename Buffer>
bool ReadWhole(int fd, const struct stat& st, int64_t cap, Buffer* out, const ChunkSeen& seen) {
  Drop(out);
  // One byte beyond the size found, so that a file that grew shows at once.
  size_t want = static_cast<size_t>(std::min<int64_t>(st.st_size, cap)) + 1, room = 0, total = 0;
  char* data = nullptr;
  auto next = [&](size_t got) {
    total = got;
    if (got == room) {
      if (got > 0) want = std::max(static_cast<size_t>(std::min<int64_t>(cap, static_cast<int64_t>(got) * 2)) + 1, got + 1);
      data = Grow(out, got, want, &room);
      if (!data) return Room{nullptr, 0};
    }
    return Room{data + got, room - got};
  };
  if (!ReadToEnd(fd, cap, next, seen)) {
    const int e = errno;
    Drop(out);
    errno = e;
    return false;
  }
  Cut(out, total);
  return true;
}

// Opens path as a regular file of at most cap bytes (EFBIG for a larger one) and gives it
// to read(fd, st); errno says why either failed.
template <typename Read>
bool WithRegular(const std::string& path, int64_t cap, bool followLinks, Read&& read) {
  struct stat st;
  const int fd = OpenRegular(path, followLinks, &st);
  if (fd < 0) return false;
  bool ok = false;
  if (st.st_size > cap)
    errno = EFBIG;
  else
    ok = read(fd, st);
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

}  // namespace

bool ReadFile(const std::string& path, std::string* data, std::string* error) {
  struct stat st;
  const int fd = OpenRegular(path, true, &st);
  if (fd < 0) return Fail(error, errno == EINVAL ? "not a regular file: " + path : "cannot open " + path);
  std::string result;
  const bool ok = ReadWhole(fd, st, INT64_MAX - 1, &result, {});
  const int e = errno;
  ::close(fd);
  if (!ok) {
    errno = e;
    return Fail(error, "cannot read " + path);
  }
  *data = std::move(result);
  return true;
}

bool ReadRegularFile(const std::string& path, int64_t cap, bool followLinks, std::string* out) {
  Drop(out);
  return WithRegular(path, cap, followLinks,
                     [&](int fd, const struct stat& st) { return ReadWhole(fd, st, cap, out, {}); });
}

bool ReadRegularBytes(const std::string& path, int64_t cap, bool followLinks, FileBytes* out, const ChunkSeen& seen) {
  Drop(out);
  return WithRegular(path, cap, followLinks,
                     [&](int fd, const struct stat& st) { return ReadWhole(fd, st, cap, out, seen); });
}

bool ReadRegularPieces(const std::string& path, int64_t cap, bool followLinks, const ChunkSeen& seen) {
  return WithRegular(path, cap, followLinks, [&](int fd, const struct stat&) {
    // Small enough to come from the heap, which a running program has in memory already.
    FileBytes buffer;
    if (!buffer.Reserve(kPieceBytes)) {
      errno = ENOMEM;
      return false;
    }
    return ReadToEnd(fd, cap, [&](size_t) { return Room{buffer.data(), buffer.capacity()}; }, seen);
  });
}

}  // namespace safefile
