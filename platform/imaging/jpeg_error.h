#pragma once
// libjpeg's error handling for the imaging layer: errors jump back to the caller's setjmp,
// warnings are dropped.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace imaging {

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

inline void JpegFail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
inline void JpegQuiet(j_common_ptr, int) {}

// Points cinfo's error handler at err.
template <typename Info>
void UseJpegError(Info* cinfo, JpegError* err) {
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegFail;
  err->mgr.emit_message = JpegQuiet;
}

}  // namespace imaging
