#include "wav_copy.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>

#include "preview_sound.h"
#include "process.h"

namespace {

// Size of a regular file, -1 when there is none (a link or a folder counts as none).
int64_t RegularSize(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool LinkExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ProcessConverter::~ProcessConverter() { Forget(); }

void ProcessConverter::Forget() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  exited_ = true;
}

bool ProcessConverter::Start(const std::vector<std::string>& argv) {
  Forget();
  pid_t pid = 0;
  if (!proc::Start(argv, nullptr, &pid)) return false;
  exited_ = false;
  // The child is reaped in the background; a pid descriptor still tells when it has ended.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) exited_ = errno == ESRCH;
  return true;
}

bool ProcessConverter::Exited() {
  if (exited_) return true;
  if (pidfd_ < 0) return false;  // no descriptor on this kernel: the poll rules decide
  pollfd p{pidfd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0) exited_ = true;
  return exited_;
}

void EventLoopClock::Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::vector<std::string> WavCopyCommand(const std::string& appFolder, const std::string& amrPath,
                                        const std::string& wavPath) {
  return {appFolder + "/wta", "amr2wav", amrPath, wavPath, " "};
}

std::vector<std::string> ListAmrFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !NamesAmr(name)) continue;
    if (RegularSize(folder + "/" + name) < 0) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool WavCopier::Copy(const std::string& amrPath) {
  polls_ = 0;
  const size_t slash = amrPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : amrPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? amrPath : amrPath.substr(slash + 1);
  const std::string wav = folder + "/" + WavCopyName(name);
  if (LinkExists(wav) && ::unlink(wav.c_str()) != 0) return false;
  auto fail = [&wav] {
    ::unlink(wav.c_str());
    return false;
  };
  if (!converter_.Start(WavCopyCommand(appFolder_, amrPath, wav))) return false;
  int stable = 0;
  int64_t last = -1;
  while (polls_ < maxPolls) {
    clock_.Pause(pollMs);
    ++polls_;
    // Exit first: what stands after the converter has ended is final.
    const bool exited = converter_.Exited();
    const int64_t size = RegularSize(wav);
    if (exited) return size > 0 ? true : fail();
    if (size < 0) continue;
    if (size == last) {
      if (++stable > 2 && size > 0) return true;
    } else {
      stable = 0;
      last = size;
    }
  }
  return RegularSize(wav) > 0 ? true : fail();
}
