/*
 * Maps the composer's resource numbers to image files stored beside the application and loads them
 * as RGB32 images. LoadBitmap asks ReadHead for one byte more than a 4 MiB cap and refuses
 * anything larger than the cap. Unknown numbers, unreadable or oversized files and bytes that do
 * not decode all give a null image.
 */
#include "resources.h"


#include "app_paths.h"
#include "doc_files.h"
#include "image_file.h"

namespace res {

const char* FileName(int id) {
  switch (id) {
    case kBmpPlayTimeUp: return "time_up.bmp";
    case kBmpSoundAmr: return "sound_amr.bmp";
    case kBmpPlayTimeDown: return "time_down.bmp";
    case kBmpStripLeft: return "strip_left.bmp";
    case kBmpStripRight: return "strip_right.bmp";
    case kBmpTitle: return "skin_title.bmp";
    case kCurHand: return "hand.png";
    case kToolbarSound: return "sound_menu.bmp";
    case kBmpPhone: return "phone.bmp";
    case kBmpSoundOther: return "sound_music.bmp";
    default: return "";
  }
}

QImage LoadBitmap(int id) {
  const char* name = FileName(id);
  if (!*name) return QImage();
  std::string bytes;
  constexpr int64_t kCap = 4 * 1024 * 1024;
  int64_t size = 0;
  // Asking for one byte past the cap lets a file just over 4 MiB show up as too large, instead of
  // being silently cut to the cap.
  if (!docfiles::ReadHead(AppFile(name), kCap + 1, true, &bytes, &size) || size > kCap) return QImage();
  QImage img = ui::ImageFromBytes(QByteArray::fromStdString(bytes));
  return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace res
