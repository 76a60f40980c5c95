#pragma once
// The frames of a page picture for the phone screen: one picture, or one per frame of an
// animated picture, each frame decoded once and kept at the size the screen shows it at
// (its Width and Height stay the picture's own).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging.h"

using FrameList = std::vector<std::unique_ptr<imaging::Picture>>;

// Decodes the file as format (detection when 0 or wrong). An animated picture is read in one
// pass; frames beyond the pixel cap (all frames' pixels together) or the frame limit are left
// out, the first frame is always kept. False, and *frames untouched, when nothing decodes.
bool LoadFrames(const std::string& path, int format, int64_t pixelCap, FrameList* frames);

// The cap used by the preview: the imaging layer's limit for one picture.
int64_t DefaultFramePixelCap();
