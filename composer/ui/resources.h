#pragma once
// The composer's bitmap resources by number, read from files beside the composer.
#include <QImage>

namespace res {

enum : int {
  kBmpPlayTimeUp = 130,    // 21 x 11
  kBmpSoundAmr = 132,      // 32 x 32, speech bubble
  kBmpPlayTimeDown = 133,  // 21 x 11
  kBmpStripLeft = 134,     // 18 x 50
  kBmpStripRight = 135,    // 18 x 50
  kBmpTitle = 136,         // 618 x 28
  kCurHand = 143,
  kToolbarSound = 252,     // 16 x 16 images of the sound menu, side by side
  kBmpPhone = 382,         // 160 x 235
  kBmpSoundOther = 404,    // 32 x 32, musical notes
};

// File name of a resource, empty for an unknown number.
const char* FileName(int id);
// The bitmap in its own colours and size; null when it is missing or unreadable.
QImage LoadBitmap(int id);

}  // namespace res
