#pragma once
// A folder made read-only for the test's lifetime. The mode alone does not stop root,
// so for root the folder is also made immutable (where the file system allows it).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class ReadOnlyDir {
 public:
  explicit ReadOnlyDir(std::string path) : path_(std::move(path)) {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    if (chmod(path_.c_str(), 0555) != 0) return;
    if (geteuid() != 0) {
      active_ = true;
      return;
    }
    SetImmutable(true, &active_);
  }
  ~ReadOnlyDir() {
    bool unused = false;
    if (geteuid() == 0) SetImmutable(false, &unused);
    chmod(path_.c_str(), mode_);
  }
  ReadOnlyDir(const ReadOnlyDir&) = delete;
  ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;

  // False when the folder could not be made read-only here (the test then skips).
  bool Active() const { return active_; }

 private:
  void SetImmutable(bool on, bool* done) const {
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      *done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
  }

  std::string path_;
  mode_t mode_ = 0755;
  bool active_ = false;
};

}  // namespace testsupport
