// The document reads the program's picture settings only here.
#include "mms_document.h"
#include "picture_settings.h"

PictureRule PictureRuleFromSettings() {
  PictureRule rule;
  rule.maxWidth = g_nMaxWidth;
  rule.maxHeight = g_nMaxHeight;
  rule.jpegQuality = g_nJpegQuality;
  rule.keepSmallJpeg = g_bKeepSmallJpeg;
  return rule;
}
