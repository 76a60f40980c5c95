#pragma once
// The page picture rule's sizes, and the way from a JPEG file's bytes straight to the page
// JPEG that decodes only the pixels the rule keeps; no Qt here.
#include <cstdint>
#include <string>
#include <vector>

// The picture rule's settings (maximum size, JPEG quality, keep-small-JPEG flag).
struct PictureRule {
  int32_t maxWidth = 160;
  int32_t maxHeight = 200;
  int32_t jpegQuality = 60;
  int32_t keepSmallJpeg = 1;
};

// One nearest-pixel resample, to width x height.
struct PictureStep {
  int32_t width;
  int32_t height;
};

// The resamples the rule makes of a width x height picture, in order: a picture wider than
// the maximum goes to the maximum width (height scaled, truncating), then one still higher
// than the maximum goes to the maximum height (width scaled from the first step's result).
// A step whose computed side is below 1 is left out: the picture stays as it was, and the
// height step is then left out as well.
std::vector<PictureStep> PictureFitSteps(int32_t width, int32_t height, const PictureRule& rule);

// The JPEG quality the rule's setting stands for (its low byte).
int PictureJpegQuality(const PictureRule& rule);

// The page JPEG for a picture file's bytes (format from its extension): what decoding the
// bytes, resampling by PictureFitSteps and encoding at the quality gives, byte for byte,
// with only the sampled pixels decoded. False, *out unchanged, where that way does not
// apply: bytes a picture load would not keep as a row-sampled JPEG (another format decodes
// them first, the header is unreadable, a limit is passed, CMYK and the like), a picture
// the rule does not resample, or a decode or encode that fails.
bool FitPageJpeg(const std::string& bytes, int format, const PictureRule& rule, std::string* out);
