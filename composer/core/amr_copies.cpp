/*
 * Plans which AMR page files get WAV copies within a byte budget, and lets names that point to one
 * file share a single copy. PlanWavCopies walks the names in order and skips anything that is not
 * a regular file. It groups names with the same device and inode under the first one seen and
 * gives each new file its PCM size, if that fits the budget that is left. ShareWavCopy then
 * hard-links the first name's copy to a sharer's copy name.
 */
#include "amr_copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include "amr_frames.h"
#include "doc_files.h"
#include "preview_sound.h"
#include "qxm_format.h"

std::vector<WavCopyGroup> PlanWavCopies(const std::string& folder, const std::vector<std::string>& names,
                                        int64_t budget, std::vector<std::string>* leftOut) {
  struct Seen {
    dev_t dev;
    ino_t ino;
    // npos also makes later names for the same file go to leftOut.
    size_t group;  // in groups, or npos when the file was left out
  };
  std::vector<Seen> seen;
  std::vector<WavCopyGroup> groups;
  int64_t left = budget;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    // A missing entry or one that is not a regular file is skipped, and it appears in neither the
    // groups nor leftOut.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool known = false;
    for (const Seen& s : seen) {
      if (s.dev != st.st_dev || s.ino != st.st_ino) continue;
      if (s.group != std::string::npos) groups[s.group].sharers.push_back(name);
      else if (leftOut) leftOut->push_back(name);
      known = true;
      break;
    }
    if (known) continue;
    WavCopyGroup g;
    g.first = name;
    std::string bytes;
    int64_t frames = 0, at = 0;
    // Page files are never larger than a QXM file may be.
    if (docfiles::ReadCapped(path, false, qxm::kMaxFileBytes, &bytes) &&
        amr::CountFrames(bytes, &frames, &at) == amr::FrameError::kNone)
      g.pcmBytes = amr::PcmBytes(frames);
    // A later, smaller file can still fit. With a budget of 1000 and files of 600, 500 and 300
    // bytes, the first fits (400 left), the second is left out and the third fits (100 left).
    const bool fits = g.pcmBytes <= left;
    seen.push_back({st.st_dev, st.st_ino, fits ? groups.size() : std::string::npos});
    if (!fits) {
      if (leftOut) leftOut->push_back(name);
      continue;
    }
    left -= g.pcmBytes;
    groups.push_back(std::move(g));
  }
  return groups;
}

bool ShareWavCopy(const std::string& folder, const std::string& first, const std::string& sharer) {
  const std::string from = folder + "/" + WavCopyName(first), to = folder + "/" + WavCopyName(sharer);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // An existing target is removed first, because link fails on a name that exists; if unlink
  // fails, the result is false.
  if (::lstat(to.c_str(), &st) == 0 && ::unlink(to.c_str()) != 0) return false;
  return ::link(from.c_str(), to.c_str()) == 0;
}
