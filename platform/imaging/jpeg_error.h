#pragma once
// libjpeg for the imaging layer: opened on first use (LoadJpeg before any call), errors jump
// back to the caller's setjmp, warnings are dropped.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "dyn_lib.h"

namespace imaging {

DYNLIB_FUNCTION(JPEG_SONAME, jpeg_CreateCompress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_CreateDecompress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_abort_decompress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_destroy_compress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_destroy_decompress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_finish_compress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_mem_dest);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_mem_src);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_read_header);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_read_scanlines);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_set_defaults);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_set_quality);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_skip_scanlines);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_start_compress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_start_decompress);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_std_error);
DYNLIB_FUNCTION(JPEG_SONAME, jpeg_write_scanlines);

// Opens libjpeg with every function above; false when it or one of them is missing.
inline bool LoadJpeg() { return dynlib::Load(JPEG_SONAME); }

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
