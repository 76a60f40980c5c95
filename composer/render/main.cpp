// midirender: renders the MIDI file on its standard input with FluidSynth and writes the
// sound to its standard output (midi_render.h). Started by the editor with its limits as
// arguments; it puts them on itself before it reads a byte, so that a file on which the
// library crashes, spins or asks for gigabytes ends this process and never the editor.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "midi_player.h"
#include "midi_render.h"
#include "safe_file.h"

namespace {

bool Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit r{soft, hard};
  return ::setrlimit(resource, &r) == 0;
}

bool WriteOut(const int16_t* data, size_t bytes) {
  const char* p = reinterpret_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(1, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the editor went away: so does its renderer
  ::signal(SIGPIPE, SIG_IGN);           // a closed output is an exit code, not a signal
  std::string soundFont;
  midirender::Limits limits;
  if (!midirender::ParseArguments(argc, argv, &soundFont, &limits)) return midirender::kBadArguments;
  if (!Limit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes) ||
      !Limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) || !Limit(RLIMIT_CORE, 0, 0) ||
      !Limit(RLIMIT_FSIZE, 0, 0))
    return midirender::kNoLimits;

  std::string file;
  if (!safefile::ReadRegularFile("/proc/self/fd/0", static_cast<int64_t>(limits.maxFileBytes), true, &file))
    return errno == EFBIG ? midirender::kTooLarge : midirender::kNotPlayable;
  FluidMidi midi(soundFont);
  if (!midi.Open(file)) return midirender::kNotPlayable;
  midi.Play();

  // Once the file has ended, a second of its reverb's tail.
  constexpr int kBlock = 512;
  constexpr int kTailBlocks = midirender::kSampleRate / kBlock;
  std::vector<int16_t> block(2 * kBlock);
  uint64_t frames = 0;
  for (int tail = 0; tail < kTailBlocks;) {
    if (limits.maxFrames && frames >= limits.maxFrames) break;
    if (midi.Render(block.data(), kBlock) != kBlock) return midirender::kNotPlayable;
    frames += kBlock;
    if (!WriteOut(block.data(), block.size() * sizeof(int16_t))) return midirender::kOutputClosed;
    if (!midi.IsPlaying()) ++tail;
  }
  return midirender::kPlayedOut;
}
