// libFuzzer target for wta's AMR side: the frame walk, the decoder over opencore-amrnb and
// the WAV file written from it, under a small cap on the decoded sound.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "amr_codec.h"

namespace {
constexpr int64_t kCap = 64 * 1024;  // small, so that refusals are reached as often as writes

const std::string& Scratch() {
  static const std::string dir = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/amr-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string amr(reinterpret_cast<const char*>(data), size);
  int64_t frames = 0, at = 0;
  const amr::FrameError e = amr::CountFrames(amr, &frames, &at);
  std::vector<int16_t> pcm;
  std::string error;
  const bool decoded = wta::DecodeAmr(amr, &pcm, &error);
  // The walk and the decoder agree on the file and on its length.
  if (decoded != (e == amr::FrameError::kNone)) __builtin_trap();
  if (static_cast<int64_t>(pcm.size()) != frames * wta::kFrameSamples) __builtin_trap();
  const std::string out = Scratch() + "/out.wav";
  const bool written = wta::WriteWavOfAmr(amr, out, kCap, &error);
  struct stat st;
  const bool exists = ::stat(out.c_str(), &st) == 0;
  if (written != (decoded && amr::PcmBytes(frames) <= kCap)) __builtin_trap();
  if (written && (!exists || st.st_size != 44 + amr::PcmBytes(frames))) __builtin_trap();
  if (!written && exists) __builtin_trap();  // a refusal writes nothing
  ::unlink(out.c_str());
  return 0;
}
