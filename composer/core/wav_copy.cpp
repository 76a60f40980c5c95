/*
 * Starts the converter on an AMR file and polls for its WAV copy, deciding success from how the
 * wait ended and the copy's size.
 */
#include "wav_copy.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "doc_files.h"
#include "preview_sound.h"
#include "qxm_format.h"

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
  // readdir gives no order, so names are sorted for a stable listing.
  std::sort(names.begin(), names.end());
  return names;
}

bool WavCopier::Copy(const std::string& amrPath) {
  wait_ = ConvertWait();
  failure_.clear();
  const size_t slash = amrPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : amrPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? amrPath : amrPath.substr(slash + 1);
  const std::string wav = folder + "/" + WavCopyName(name);
  // A zero or negative limit is derived from the AMR file's head and the bytes after it.
  limitMs_ = limitMs;
  if (limitMs_ <= 0) {
    std::string head;
    int64_t size = 0;
    docfiles::ReadHead(amrPath, static_cast<size_t>(qxm::kMaxFileBytes), false, &head, &size);
    limitMs_ = AmrToWavLimitMs(head, size - static_cast<int64_t>(head.size()));
  }
  // A stale copy is removed first, so an old file cannot pass as settled or as output; lstat and
  // unlink act on a link itself.
  if (LinkExists(wav) && ::unlink(wav.c_str()) != 0) {
    failure_ = "无法删除旧的预览文件：" + wav;
    return false;
  }
  int stable = 0;
  int64_t last = -1;
  // A converter that keeps running has delivered once its copy shows one size at four polls.
  auto settled = [&] {
    const int64_t size = RegularSize(wav);
    if (size < 0) return false;
    // Example: sizes 10, 10, 10, 10 give stable 0, 1, 2, 3, settling at the fourth poll; a size of
    // 0 never settles.
    if (size == last) return ++stable > 2 && size > 0;
    stable = 0;
    last = size;
    return false;
  };
  wait_ = AwaitConverter(converter_, clock_, WavCopyCommand(appFolder_, amrPath, wav), limitMs_, pollMs, stop,
                         settled);
  const int64_t size = RegularSize(wav);
  bool ok = false;
  if (wait_.end == ConvertEnd::kSettled) ok = true;
  else if (wait_.end == ConvertEnd::kExited) {
    failure_ = ConverterFailureText(wait_, converter_, limitMs_);
    // An exited converter succeeds only with no failure text and a non-empty copy; any other end
    // than settling or exiting fails.
    ok = failure_.empty() && size > 0;
    if (failure_.empty() && !ok) failure_ = "声音转换程序没有生成声音文件";
  } else {
    failure_ = ConverterFailureText(wait_, converter_, limitMs_);
  }
  // Any failure removes whatever the converter left.
  if (!ok) ::unlink(wav.c_str());
  return ok;
}
