/*
 * Keeps weak references to decoded thumbnails keyed by file identity and size, so a repeat request
 * returns the living decode and the budget counts only pictures some page still holds.
 */
#include "strip_thumbnails.h"

#include <sys/stat.h>

#include "display.h"

int64_t ThumbnailMaker::Spent() const {
  int64_t spent = 0;
  // Walks backwards so erasing an entry does not shift the ones still to visit; kept_ is mutable
  // so this const method may prune.
  for (size_t i = kept_.size(); i-- > 0;) {
    if (kept_[i].picture.expired())
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));  // no page holds it any more
    else
      spent += kept_[i].cost;
  }
  return spent;
}

std::shared_ptr<const imaging::Picture> ThumbnailMaker::Make(const std::string& path, int format, int width,
                                                             int height, bool* overBudget) {
  if (overBudget) *overBudget = false;
  // Files of the working folder are never followed as links.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Size and modification time in nanoseconds join the device and inode, so a rewritten file
  // decodes again.
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t spent = Spent();
  for (const Kept& k : kept_) {
    if (k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size && k.mtimeNs == mtime &&
        k.width == width && k.height == height)
      if (auto shared = k.picture.lock()) return shared;
  }
  std::string bytes;
  if (!imaging::ReadPictureFile(path, &bytes)) return nullptr;
  imaging::DisplayImage d;
  const QSize size(width, height);
  // The decoder gets only what is left: with a budget of 100 and 70 spent, a decode costing more
  // than 30 is refused.
  const imaging::DisplayResult r = imaging::DecodeForDisplay(bytes, format, [size](QSize) { return size; }, budget_ - spent, &d);
  if (r == imaging::DisplayResult::kOverBudget && overBudget) *overBudget = true;
  if (r != imaging::DisplayResult::kDecoded) return nullptr;
  auto picture = std::make_shared<imaging::Picture>();
  picture->SetDisplayImage(d.image, d.own);
  if (!picture->IsValid()) return nullptr;
  kept_.push_back(Kept{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), mtime, width, height, d.cost, picture});
  return picture;
}
