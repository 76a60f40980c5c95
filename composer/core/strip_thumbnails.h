#pragma once
// The page strip's thumbnails: each page picture decoded at the thumbnail's own size, one
// decode shared by the pages whose picture is the same file (the QXM reader links the pages
// that name one entry), and all of a message's thumbnails within one budget of decoded
// pixels.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging.h"

// Decoded pixels all thumbnails of a message may hold: two pictures of the largest size a
// picture may have (32 Mpx each), decoded in well under a second; a JPEG, decoded scaled
// down, costs a small fraction of its size.
constexpr int64_t kThumbnailPixelBudget = 64LL * 1024 * 1024;

class ThumbnailMaker {
 public:
  explicit ThumbnailMaker(int64_t budget = kThumbnailPixelBudget) : budget_(budget) {}

  // The thumbnail of the picture file at path, decoded as format (detection when 0 or wrong),
  // width x height or smaller: the one already made of the same file, or a new decode if
  // the budget left allows it. Null when the file is missing, does not decode, or its decode
  // would pass the budget (*overBudget, when given, then true). A caller that drops a page's
  // thumbnail before making its next gives its pixels back first.
  std::shared_ptr<const imaging::Picture> Make(const std::string& path, int format, int width, int height,
                                               bool* overBudget = nullptr);

  // Decoded pixels held by the thumbnails still in use.
  int64_t Spent() const;

 private:
  struct Kept {
    dev_t dev;
    ino_t ino;
    int64_t size;
    int64_t mtimeNs;
    int width, height;
    int64_t cost;
    std::weak_ptr<const imaging::Picture> picture;
  };
  int64_t budget_;
  mutable std::vector<Kept> kept_;
};
