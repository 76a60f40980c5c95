#pragma once
// Helpers for the imaging, document and resource-file tests: a Qt environment, a scratch
// folder, pictures drawn and saved in each format, JPEGs in every layout, whole-file reads
// and writes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include "temp_folder.h"
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging.h"

namespace doctest_util {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char arg0[] = "document_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    // The image readers warn about every file they are offered and refuse; the tests
    // offer many on purpose.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
  }
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::set<std::string> ListFolder(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

// A scratch folder removed with everything in it; its names as strings.
class ScratchDir {
 public:
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  testsupport::TempFolder folder_{"composerdoc"};
  std::string path_ = folder_.Str();
};

// A picture with structure (gradients and blocks), so that codecs have something to do.
inline QImage Drawn(int w, int h, unsigned seed = 1) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb((x * 255 / (w > 1 ? w - 1 : 1) + seed * 40) & 0xFF,
                              (y * 255 / (h > 1 ? h - 1 : 1)) & 0xFF,
                              ((x / 8 + y / 8) % 2 ? 200 : 30) ^ (seed & 0xFF)));
  return img;
}

// The picture encoded by Qt's writer ("png", "jpeg", "bmp", ...) or, for "gif", our encoder.
inline std::string Encoded(const QImage& img, const char* format, int quality = -1) {
  if (std::string(format) == "gif") {
    std::string out;
    imaging::EncodeGif(img, &out);
    return out;
  }
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(img)) return std::string();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// JPEG files written with libjpeg in the layouts a camera or an editor may give.
struct JpegKind {
  const char* name;
  int h0, v0;  // sampling of the first component (the others 1 x 1)
  bool progressive = false, grey = false, cmyk = false, rotated = false;
  unsigned restart = 0;  // restart marker every this many MCU rows
};

inline std::string MakeJpeg(int w, int h, const JpegKind& k) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = k.grey ? 1 : (k.cmyk ? 4 : 3);
  cinfo.in_color_space = k.grey ? JCS_GRAYSCALE : (k.cmyk ? JCS_CMYK : JCS_RGB);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (!k.grey && !k.cmyk) {
    cinfo.comp_info[0].h_samp_factor = k.h0;
    cinfo.comp_info[0].v_samp_factor = k.v0;
  }
  if (k.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = static_cast<int>(k.restart);
  jpeg_start_compress(&cinfo, TRUE);
  if (k.rotated) {  // Exif orientation 6
    static const unsigned char kExif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1,
                                          3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, kExif, sizeof kExif);
  }
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * cinfo.input_components);
  unsigned noise = 7;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < cinfo.input_components; ++c) {
        noise = noise * 1103515245u + 12345u;
        const int v = c == 0 ? x * 255 / (w > 1 ? w - 1 : 1) : (c == 1 ? (x * y) & 255 : (noise >> 16) & 255);
        row[static_cast<size_t>(x * cinfo.input_components + c)] = static_cast<JSAMPLE>(v);
      }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(mem), size);
  free(mem);
  return out;
}

}  // namespace doctest_util
