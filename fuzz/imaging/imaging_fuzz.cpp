// libFuzzer target for the picture decoders, whole and for the screen: the first byte chooses
// the format identifier.
// The limits keep the dearest input's decode well inside the run's time-out (scripts/fuzz),
// so an input that runs into the time-out is a cost the limits do not bound.
#include <cstdint>
#include <string>

#include "display.h"
#include "imaging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool limited = [] {
    imaging::Limits l;
    l.maxWidth = l.maxHeight = 4096;
    l.maxPixels = 4096 * 1024;
    l.maxJpegScans = 100;
    l.maxJpeg2000Tiles = 256;
    l.maxJpeg2000Packets = 1 << 14;
    imaging::SetLimits(l);
    return true;
  }();
  (void)limited;
  const int format = data[0] % imaging::kFormatCount;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // For the screen: never larger than shown nor than the picture, never past the budget.
  imaging::DisplayImage d;
  const int64_t budget = (data[0] & 0x04) ? 64 * 64 : imaging::GetLimits().maxPixels;
  if (imaging::DecodeForDisplay(bytes, format, [](QSize) { return QSize(57, 45); }, budget, &d) ==
      imaging::DisplayResult::kDecoded) {
    if (d.cost > budget || d.image.width() > 57 || d.image.height() > 45 || d.image.width() > d.own.width() ||
        d.image.height() > d.own.height() || !imaging::WithinLimits(d.own.width(), d.own.height()))
      __builtin_trap();
  }
  imaging::Picture p;
  p.SelectFrame(data[0] >> 4);
  if (p.LoadFromMemory(bytes, format)) {
    if (!imaging::WithinLimits(p.Width(), p.Height())) __builtin_trap();
    // Odd inputs take the whole decode as well as the row-sampled one.
    if (data[0] & 0x08) (void)p.Image();
    p.Resample(p.Width() / 2 + 1, p.Height() / 3 + 1);
  }
  return 0;
}
