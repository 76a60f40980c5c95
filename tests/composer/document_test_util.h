#pragma once
// Helpers for the imaging, document and resource-file tests: a Qt environment, a scratch
// folder, pictures drawn and saved in each format, whole-file reads and writes.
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
#include <string>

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

// A scratch folder removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/composerdoc-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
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

}  // namespace doctest_util
