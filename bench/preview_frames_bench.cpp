// Decoding the frames of an animated page picture for the phone screen: all frames in one
// pass, against one decode per frame that starts again from the first frame each time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gif_maker.h"
#include "imaging.h"
#include "picture_frames.h"

namespace {

const std::string& GifPath(int frames) {
  // Paths are cached per frame count, indexed by that count, so the array only fits counts below
  // 512.
  static std::string paths[512];
  std::string& p = paths[frames];
  if (p.empty()) {
    // mkstemp replaces the XXXXXX with a unique suffix and opens the file.
    char tmpl[] = "/tmp/framesbench-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    std::vector<GifColorType> palette(256);
    for (int i = 0; i < 256; ++i)
      palette[static_cast<size_t>(i)] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                                     static_cast<GifByteType>(i * 7)};
    // Frame f of the 128×128 picture uses palette index (x + y + 5f) & 0xFF, so the pattern shifts
    // by five colours from one frame to the next.
    const std::string bytes = testsupport::AnimatedGif(128, 128, palette, frames,
                                                       [](int x, int y, int f) { return (x + y + f * 5) & 0xFF; });
    // A short write aborts the run, because a truncated file would be timed as if it were whole.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
    // The file is renamed to end in .gif, and the cache keeps the new name.
    p = std::string(tmpl) + ".gif";
    ::rename(tmpl, p.c_str());
  }
  return p;
}

void BM_AllFramesInOnePass(benchmark::State& state) {
  const std::string& path = GifPath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    FrameList frames;
    LoadFrames(path, imaging::kGif, DefaultFramePixelCap(), &frames);
    // A decode that returns fewer frames than were written marks the run as an error.
    if (frames.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("frames lost");
    benchmark::DoNotOptimize(frames.data());
  }
}

void BM_OneDecodePerFrame(benchmark::State& state) {
  const std::string& path = GifPath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // This picture only supplies FrameCount. Each frame then gets a fresh Picture that selects
    // frame i before Load.
    imaging::Picture first(path, imaging::kGif);
    FrameList frames;
    for (int i = 0; i < first.FrameCount(); ++i) {
      auto f = std::make_unique<imaging::Picture>();
      f->SelectFrame(i);
      f->Load(path, imaging::kGif);
      frames.push_back(std::move(f));
    }
    benchmark::DoNotOptimize(frames.data());
  }
}

BENCHMARK(BM_AllFramesInOnePass)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneDecodePerFrame)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps any QT_QPA_PLATFORM already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The temporary GIFs are removed after every benchmark has run.
  for (int n : {10, 60, 200}) ::unlink(GifPath(n).c_str());
  return 0;
}
