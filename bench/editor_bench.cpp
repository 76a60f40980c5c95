// The composer's editor: page details over a full message (120 page files), a page
// selection, and one paint of the editor with ten thumbnails in the strip.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app_paths.h"
#include "composer_dlg.h"
#include "msgbox_dlg.h"
#include "page_details.h"

namespace {

// Makes one scratch folder per process and returns the same path on every later call. The folder
// has an empty MakeTemp subfolder and copies of the composer's art files from the source tree, and
// it is removed when the process exits.
std::string Scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/editor-bench-XXXXXX";
    std::string d = ::mkdtemp(tmpl);
    ::mkdir((d + "/MakeTemp").c_str(), 0755);
    // The exit handler is a lambda with no captures, so it can be passed to std::atexit; it
    // reaches the path through this static copy instead.
    static const std::string removed = d;
    std::atexit([] { std::system(("rm -rf '" + removed + "'").c_str()); });
    for (const char* art : {"FilmBK.bmp", "phone.bmp", "time_up.bmp", "time_down.bmp", "sound_amr.bmp",
                            "sound_music.bmp", "strip_left.bmp", "strip_right.bmp", "sound_menu.bmp", "hand.png"}) {
      std::ifstream in(std::string(SUITE_SOURCE_DIR "/composer/data/") + art, std::ios::binary);
      std::ofstream out(d + "/" + art, std::ios::binary);
      out << in.rdbuf();
    }
    return d;
  }();
  return dir;
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Builds a distinct 160 by 200 JPEG for each seed by shifting only the red channel by 30 per seed;
// for example, seed 2 starts red at 60 in column 0. The image is encoded in memory and returned as
// raw bytes.
std::string Jpeg(int seed) {
  QImage img(160, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) img.setPixel(x, y, qRgb((x + seed * 30) & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  QImageWriter(&buf, "jpeg").write(img);
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Builds one shown editor that every benchmark shares. The QApplication must exist before any
// widget is made, and the scripted message boxes are static so they outlive the dialog. Every one
// of the kMaxPages pages gets a picture, a text and a sound work file before the thumbnails are
// made, so each timed loop starts on a full message.
CComposerDlg* Editor() {
  static CComposerDlg* dlg = [] {
    static int argc = 1;
    static char name[] = "editor_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    static ScriptedMsgBoxes background;
    g_strAppFolder = Scratch();
    auto* d = new CComposerDlg;
    d->show();
    CMmsPreviewDoc& doc = d->m_doc;
    for (int p = 0; p < kMaxPages; ++p) {
      const std::string pic = PageFileName(p, ".jpg"), txt = PageFileName(p, ".txt"), snd = PageFileName(p, ".mid");
      Put(doc.WorkFile(pic), Jpeg(p));
      Put(doc.WorkFile(txt), std::string(200, 'a'));
      Put(doc.WorkFile(snd), std::string(300, 'm'));
      doc.Page(p).SetName(PageRecord::kPicture, pic);
      doc.Page(p).SetName(PageRecord::kText, txt);
      doc.Page(p).SetName(PageRecord::kSound, snd);
    }
    d->MakeAllThumbnails();
    return d;
  }();
  return dlg;
}

void BM_PageDetailsOfAFullMessage(benchmark::State& state) {
  CComposerDlg* d = Editor();
  // Details are asked for page 3 of the full message.
  for (auto _ : state) benchmark::DoNotOptimize(editor::ComputePageDetails(d->m_doc, 3));
}
BENCHMARK(BM_PageDetailsOfAFullMessage)->Unit(benchmark::kMicrosecond);

void BM_PageSelection(benchmark::State& state) {
  CComposerDlg* d = Editor();
  int slot = 0;
  for (auto _ : state) {
    // Cycles through slots 1 to 9 and then 0, so each call selects a different slot than the call
    // before it.
    slot = (slot + 1) % 10;
    d->OnPageButton(slot);
  }
}
BENCHMARK(BM_PageSelection)->Unit(benchmark::kMicrosecond);

void BM_PaintWithTenThumbnails(benchmark::State& state) {
  CComposerDlg* d = Editor();
  // The target is allocated once; each iteration's painter ends at the close of its scope, before
  // the next iteration paints again.
  QImage target(d->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&target);
    d->render(&p);
  }
}
BENCHMARK(BM_PaintWithTenThumbnails)->Unit(benchmark::kMillisecond);

void BM_AllThumbnails(benchmark::State& state) {
  CComposerDlg* d = Editor();
  // Rebuilds the thumbnails of every page on each iteration.
  for (auto _ : state) d->MakeAllThumbnails();
}
BENCHMARK(BM_AllThumbnails)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
